# frame_bench's BM_Frame written for the general engine: 10,000 routines each waiting 0.5
# to 2 s at a time (100 nodes of 100), 1,000 sprites whose alpha fades over far longer than
# the run, and 100 animation players playing a looping 1 s clip with one property track and
# one method call. After 600 frames of warm-up it times FRAMES frames (the main loop's whole
# frame, at a fixed 60 a second with no waiting between frames) and prints the time a frame.
#
#   godot3-server --path bench/godot --fixed-fps 60 -- FRAMES
extends Node2D

const Waiter = preload("res://waiter.gd")
const WARM_UP = 600

var runners = []
var frames = 0
var timed = 3000
var started_usec = 0

func _ready():
	seed(1)
	for arg in OS.get_cmdline_args():
		if arg.is_valid_integer():
			timed = int(arg)
	for i in range(100):
		var runner = Waiter.new()
		add_child(runner)
		runners.append(runner)
	var tween = Tween.new()
	add_child(tween)
	for i in range(1000):
		var sprite = Sprite.new()
		sprite.modulate = Color(1, 1, 1, 0)
		add_child(sprite)
		tween.interpolate_property(sprite, "modulate:a", 0.0, 1.0, 1e6)
	tween.start()
	var clip = Animation.new()
	clip.length = 1.0
	clip.loop = true
	var track = clip.add_track(Animation.TYPE_VALUE)
	clip.track_set_path(track, ".:position:y")
	clip.track_insert_key(track, 0.0, 0.0)
	clip.track_insert_key(track, 0.5, 1.0)
	clip.track_insert_key(track, 1.0, 0.0)
	var calls = clip.add_track(Animation.TYPE_METHOD)
	clip.track_set_path(calls, ".")
	clip.track_insert_key(calls, 0.5, {"method": "beat", "args": []})
	for i in range(100):
		var animated = Node2D.new()
		animated.set_script(Waiter)
		add_child(animated)
		var player = AnimationPlayer.new()
		animated.add_child(player)
		player.root_node = NodePath("..")
		player.add_animation("loop", clip)
		player.play("loop")
	for runner in runners:
		runner.start(100)

func _process(_delta):
	frames += 1
	if frames == WARM_UP:
		started_usec = OS.get_ticks_usec()
	elif frames == WARM_UP + timed:
		var usec = OS.get_ticks_usec() - started_usec
		var wakes = 0
		for runner in runners:
			wakes += runner.wakes
		print("frame_us %f wakes_per_frame %f" % [float(usec) / timed, float(wakes) / frames])
		get_tree().quit()
