// What the page's sound tests and figures look at: everything that reaches the audio
// context's destination, recorded by an AudioWorklet on the page's master node, and where a
// clip (decoded by the same browser, from the file the page serves) is found in it.
//
// probeScript, run before a page's own scripts (installProbe(context) puts it into every page
// of a playwright context), makes `window.riseeyeProbe`:
//   recording         a promise, settled once the master node is tapped: that happens as soon
//                     as the page's audio script has run, before the app starts, and from then
//                     on every rendered frame is kept
//   ran               the page-clock time (ms) the audio context first ran (0 until then)
//   touches           the page-clock times (ms) of every touch start and end ({kind: 'touchstart'
//                     or 'touchend', ms}); in a page pressed with a mouse and never touched, a
//                     press and a lift stand for them ({kind, ms, mouse: true})
//   clip(path)        the resource's samples (mono), decoded from its file by the page
//   scan(path, from, to, step)  windows of the recording (page-clock ms) compared with the clip:
//                     [{ms, frame, silent} | {ms, frame, rate, offset, score, gain}]
//   scanFrames(path, from, to, step)  the same in the context's frames
//   onset(from, level)  the page-clock time of the first sample above `level` after `from`
// Times on the page's clock are the browser's estimate of when a frame is heard
// (AudioContext.getOutputTimestamp, or the context's latencies where that is off), so they
// include the output latency it reports.
export async function installProbe(context) {
  await context.addInitScript(probeScript);
}

export function probeScript() {
  {
    const kWindow = 2048;  // frames compared at a time
    const kDecimate = 4;   // the coarse search's step
    const probe = window.riseeyeProbe = {ran: 0, touches: [], chunks: [], clips: new Map()};
    let touched = false;
    for (const [name, kind] of [['touchstart', 'touchstart'], ['touchend', 'touchend'],
                                ['mousedown', 'touchstart'], ['mouseup', 'touchend']]) {
      window.addEventListener(name, (e) => {
        const mouse = name.startsWith('mouse');
        if (!mouse) touched = true;
        else if (touched) return;  // the mouse events a browser makes up from a touch
        probe.touches.push(mouse ? {kind, ms: e.timeStamp, mouse} : {kind, ms: e.timeStamp});
      }, {capture: true});
    }
    const record = async () => {
      const audio = window.riseeyeAudio;
      const ctx = await audio.opened;
      const running = () => {
        if (ctx.state === 'running' && !probe.ran) probe.ran = performance.now();
      };
      ctx.addEventListener('statechange', running);
      running();
      const code = `class Recorder extends AudioWorkletProcessor {
        process(inputs) {
          const input = inputs[0];
          const out = new Float32Array(128);
          for (const channel of input) {
            for (let i = 0; i < 128; ++i) out[i] += channel[i] / input.length;
          }
          this.port.postMessage({frame: currentFrame, data: out}, [out.buffer]);
          return true;
        }
      }
      registerProcessor('riseeye-recorder', Recorder);`;
      await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([code],
                                                                    {type: 'text/javascript'})));
      const node = new AudioWorkletNode(ctx, 'riseeye-recorder',
                                        {numberOfOutputs: 1, outputChannelCount: [1]});
      node.port.onmessage = (e) => probe.chunks.push(e.data);
      audio.master.connect(node);
      const mute = ctx.createGain();
      mute.gain.value = 0;
      node.connect(mute);
      mute.connect(ctx.destination);
      probe.node = node;
    };
    probe.recording = new Promise((resolve, reject) => {
      document.addEventListener('DOMContentLoaded', () => record().then(resolve, reject));
    });
    // The recording so far: one array from its first frame.
    probe.samples = () => {
      const chunks = probe.chunks;
      if (!chunks.length) return {first: 0, data: new Float32Array(0)};
      const first = chunks[0].frame;
      const last = chunks[chunks.length - 1].frame + 128;
      const data = new Float32Array(last - first);
      for (const c of chunks) data.set(c.data, c.frame - first);
      return {first, data};
    };
    const ctxOf = () => window.riseeyeAudio.context;
    // When the frame at `contextTime` is heard, on the page's clock. WebKitGTK's
    // getOutputTimestamp puts its performanceTime a context time ahead of the page's clock (at
    // 2.07 s of context time it said 6406 ms with the clock at 4334), and Firefox's may not
    // return at all while its output starts or stops: there, the context's current time and
    // its latencies say it instead.
    const kOwnTime = /Firefox\//.test(navigator.userAgent);
    const stampOf = (ctx) => {
      const now = performance.now();
      const own = {contextTime: ctx.currentTime - (ctx.baseLatency || 0) - (ctx.outputLatency || 0),
                   performanceTime: now};
      if (kOwnTime) return own;
      const stamp = ctx.getOutputTimestamp();
      if (stamp.performanceTime <= now + 1 && stamp.performanceTime > now - 1000) return stamp;
      return own;
    };
    // (A scan takes one stamp for all its windows: one taken at each would move with a clock
    // that falls behind real time, as a loaded machine's audio output does.)
    probe.msOfFrame = (frame, stamp = stampOf(ctxOf())) => {
      const ctx = ctxOf();
      return stamp.performanceTime + (frame / ctx.sampleRate - stamp.contextTime) * 1000;
    };
    probe.frameOfMs = (ms) => {
      const ctx = ctxOf();
      const stamp = stampOf(ctx);
      return Math.round((stamp.contextTime + (ms - stamp.performanceTime) / 1000) * ctx.sampleRate);
    };
    probe.clip = async (path) => {
      if (probe.clips.has(path)) return probe.clips.get(path);
      const index = JSON.parse(FS.readFile('/app/Resources/index.json', {encoding: 'utf8'}));
      const entry = index.resources.find((r) => r.path === path);
      const file = '/app/Resources/' + entry.file;
      const bytes = await (await fetch(riseeyeMedia.url(file))).arrayBuffer();
      const buffer = await ctxOf().decodeAudioData(bytes);
      const lead = Math.round(riseeyeMedia.lead(file) * buffer.sampleRate);
      const data = new Float32Array(buffer.length - lead);
      for (let c = 0; c < buffer.numberOfChannels; ++c) {
        const channel = buffer.getChannelData(c);
        for (let i = 0; i < data.length; ++i) data[i] += channel[i + lead] / buffer.numberOfChannels;
      }
      // The coarse copy and the running energies the search normalises by.
      const coarse = new Float32Array(Math.floor(data.length / kDecimate));
      for (let i = 0; i < coarse.length; ++i) {
        let sum = 0;
        for (let k = 0; k < kDecimate; ++k) sum += data[i * kDecimate + k];
        coarse[i] = sum / kDecimate;
      }
      const energies = (a) => {
        const e = new Float64Array(a.length + 1);
        for (let i = 0; i < a.length; ++i) e[i + 1] = e[i] + a[i] * a[i];
        return e;
      };
      const clip = {data, coarse, energy: energies(data), coarseEnergy: energies(coarse),
                    rate: buffer.sampleRate};
      probe.clips.set(path, clip);
      return clip;
    };
    // Where in the clip the recording's window starting at `start` is: the best normalised
    // correlation, found on the coarse copies and then sharpened frame by frame.
    const locate = (clip, rec, start) => {
      const n = kWindow / kDecimate;
      const w = new Float32Array(n);
      for (let i = 0; i < n; ++i) {
        let sum = 0;
        for (let k = 0; k < kDecimate; ++k) sum += rec[start + i * kDecimate + k];
        w[i] = sum / kDecimate;
      }
      let we = 0;
      for (let i = 0; i < n; ++i) we += w[i] * w[i];
      // A clip with repeats has several places that look alike on the coarse copy: the best
      // few are sharpened.
      const kCandidates = 4;
      const best = [];  // [{score, at}], best first
      for (let at = 0; at + n <= clip.coarse.length; ++at) {
        let dot = 0;
        for (let i = 0; i < n; ++i) dot += w[i] * clip.coarse[at + i];
        const ce = clip.coarseEnergy[at + n] - clip.coarseEnergy[at];
        const score = ce > 0 ? dot / Math.sqrt(we * ce) : 0;
        if (best.length === kCandidates && score <= best[kCandidates - 1].score) continue;
        const near = best.findIndex((b) => Math.abs(b.at - at) < 4);
        if (near >= 0) {
          if (best[near].score >= score) continue;
          best.splice(near, 1);
        }
        best.push({score, at});
        best.sort((a, b) => b.score - a.score);
        if (best.length > kCandidates) best.pop();
      }
      let re = 0;
      for (let i = 0; i < kWindow; ++i) re += rec[start + i] * rec[start + i];
      let fine = {score: -1, at: 0, gain: 0};
      for (const {at: coarseAt} of best) {
        for (let at = Math.max(0, coarseAt * kDecimate - 2 * kDecimate);
             at <= Math.min(clip.data.length - kWindow, coarseAt * kDecimate + 2 * kDecimate);
             ++at) {
          let dot = 0;
          for (let i = 0; i < kWindow; ++i) dot += rec[start + i] * clip.data[at + i];
          const ce = clip.energy[at + kWindow] - clip.energy[at];
          const score = ce > 0 ? dot / Math.sqrt(re * ce) : 0;
          if (score > fine.score) fine = {score, at, gain: ce > 0 ? dot / ce : 0};
        }
      }
      return fine;
    };
    // How well the window at `start` matches the clip at `at`.
    const matchAt = (clip, rec, start, at) => {
      let dot = 0, re = 0;
      for (let i = 0; i < kWindow; ++i) {
        dot += rec[start + i] * clip.data[at + i];
        re += rec[start + i] * rec[start + i];
      }
      const ce = clip.energy[at + kWindow] - clip.energy[at];
      return {score: ce > 0 ? dot / Math.sqrt(re * ce) : 0, at, gain: ce > 0 ? dot / ce : 0};
    };
    // Where the clip would be if it went on from the last window: looked at first, and taken
    // when the recording is the clip there, to within rounding (the coarse search can miss a
    // place whose sound is all above its band).
    const kSure = 0.9995;
    const goneOn = (clip, rec, start, last, frame) => {
      if (!last) return null;
      const at = last.at + (frame - last.frame);
      if (at < 0 || at + kWindow > clip.data.length) return null;
      const found = matchAt(clip, rec, start, at);
      return found.score >= kSure ? found : null;
    };
    // Windows from frame `from` to `to` (context frames), `step` frames apart.
    probe.scanFrames = async (path, from, to, step) => {
      const clip = await probe.clip(path);
      const {first, data} = probe.samples();
      const rate = ctxOf().sampleRate;
      const stamp = stampOf(ctxOf());
      const out = [];
      let last = null;
      for (let frame = Math.max(first, from);
           frame <= Math.min(first + data.length - kWindow, to); frame += step) {
        const start = frame - first;
        let energy = 0;
        for (let i = 0; i < kWindow; ++i) energy += data[start + i] * data[start + i];
        const ms = probe.msOfFrame(frame, stamp);
        if (Math.sqrt(energy / kWindow) < 1e-3) {
          out.push({ms, frame, silent: true});
          last = null;
          continue;
        }
        const found = goneOn(clip, data, start, last, frame) || locate(clip, data, start);
        last = {at: found.at, frame};
        out.push({ms, frame, rate, offset: found.at / rate, score: found.score, gain: found.gain});
      }
      return out;
    };
    probe.scan = (path, fromMs, toMs, stepMs) => probe.scanFrames(
        path, probe.frameOfMs(fromMs), probe.frameOfMs(toMs),
        Math.round(stepMs * ctxOf().sampleRate / 1000));
    probe.onset = (fromMs, level = 0.01) => {
      const {first, data} = probe.samples();
      const from = Math.max(0, probe.frameOfMs(fromMs) - first);
      for (let i = from; i < data.length; ++i) {
        if (Math.abs(data[i]) > level) return {ms: probe.msOfFrame(first + i), frame: first + i};
      }
      return null;
    };
    // The loudest sample between two page-clock times.
    probe.peak = (fromMs, toMs) => {
      const {first, data} = probe.samples();
      const from = Math.max(0, probe.frameOfMs(fromMs) - first);
      const to = Math.min(data.length, probe.frameOfMs(toMs) - first);
      let peak = 0;
      for (let i = from; i < to; ++i) peak = Math.max(peak, Math.abs(data[i]));
      return peak;
    };
  }
}
