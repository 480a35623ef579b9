# 100 routines on one node, each waiting 0.5 to 2 s at a time, as frame_bench's runners.
extends Node

var wakes = 0
var beats = 0

func start(count):
	for i in range(count):
		wait_forever()

func wait_forever():
	while true:
		yield(get_tree().create_timer(rand_range(0.5, 2.0), false), "timeout")
		wakes += 1

func beat():
	beats += 1
