// The floor the page's first frame is measured against: a blank WebGL page, a canvas the size of
// the screen cleared once, which marks its first frame as the toy does (`riseeye-first-frame`,
// in the animation frame after the one that drew it).
export const kBlankPath = '/blank-webgl.html';
export const kBlank = `<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: fixed; inset: 0; width: 100vw; height: 100vh; }</style></head>
<body><canvas id="canvas"></canvas><script>
const canvas = document.getElementById('canvas');
canvas.width = innerWidth * devicePixelRatio;
canvas.height = innerHeight * devicePixelRatio;
const gl = canvas.getContext('webgl', {alpha: false, antialias: false});
requestAnimationFrame(() => {
  gl.clearColor(0, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  requestAnimationFrame(() => performance.mark('riseeye-first-frame'));
});
</script></body></html>
`;
