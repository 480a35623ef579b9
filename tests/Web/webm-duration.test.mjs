// The WebM length writer (App/Web/webm-duration.js) on small files built here element by
// element, as a browser's MediaRecorder writes them (a segment of unknown size, an Info
// without a duration, clusters): the duration it writes, the sizes it grows, and the files it
// leaves alone rather than damage.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {withDuration} from '../../App/Web/webm-duration.js';

const bytes = (...parts) => Uint8Array.from(parts.flatMap((p) => [...p]));
// An element: its id's bytes, its size in `width` bytes (unknown: all ones), its data.
function el(id, data, {width = 1, unknown = false} = {}) {
  const size = [];
  let rest = data.length;
  for (let i = width - 1; i >= 0; --i) {
    size[i] = rest & 0xFF;
    rest = Math.floor(rest / 256);
  }
  size[0] |= 0x80 >> (width - 1);
  if (unknown) size.fill(0xFF, 1).splice(0, 1, 0xFF >> (width - 1) | (0x80 >> (width - 1)));
  return bytes(id, size, data);
}
const uint = (id, value) => el(id, [value >> 8 & 0xFF, value & 0xFF]);
const header = el([0x1A, 0x45, 0xDF, 0xA3], el([0x42, 0x82], [...'webm'].map((c) => c.charCodeAt(0))));
const info = (width = 1, extra = []) =>
  el([0x15, 0x49, 0xA9, 0x66], bytes(el([0x2A, 0xD7, 0xB1], [0x0F, 0x42, 0x40]), extra), {width});
// A SimpleBlock of track 1 at `relative` ms from its cluster's time.
const block = (relative) => el([0xA3], [0x81, relative >> 8 & 0xFF, relative & 0xFF, 0x80, 0, 0]);
const cluster = (time, ...blocks) => el([0x1F, 0x43, 0xB6, 0x75], bytes(uint([0xE7], time), ...blocks),
                                        {width: 8, unknown: true});
const segment = (children, known = false) =>
  el([0x18, 0x53, 0x80, 0x67], children, {width: 8, unknown: !known});

// The Info's duration in the file withDuration wrote, and the sizes of its segment and Info.
function read(out) {
  const at = out.findIndex((b, i) => b === 0x44 && out[i + 1] === 0x89 && out[i + 2] === 0x88);
  return {duration: at < 0 ? null : new DataView(out.buffer, out.byteOffset + at + 3, 8).getFloat64(0),
          infoSize: out[header.length + 12 + 4] & 0x7F};
}

test('the duration is the last block\'s time, or the recording\'s when longer', () => {
  const clusters = bytes(cluster(0, block(0), block(500)), cluster(1000, block(0), block(940)));
  for (const [atLeast, want] of [[0, 1940], [1500, 1940], [2500, 2500]]) {
    const out = withDuration(bytes(header, segment(bytes(info(), clusters))), atLeast);
    assert.ok(out, `at least ${atLeast}`);
    assert.equal(read(out).duration, want, `at least ${atLeast}`);
    assert.equal(read(out).infoSize, info().length - 5 + 11, 'the Info grew by the duration');
  }
});

test('a segment of known size grows with it; the clusters after the Info move whole', () => {
  const clusters = cluster(0, block(0), block(33));
  const input = bytes(header, segment(bytes(info(), clusters), true));
  const out = withDuration(input);
  assert.equal(out.length, input.length + 11);
  const sizeAt = header.length + 4;
  const size = (b) => Number(new DataView(b.buffer, b.byteOffset + sizeAt, 8).getBigUint64(0) & 0x00FFFFFFFFFFFFFFn);
  assert.equal(size(out), size(input) + 11);
  assert.deepEqual(out.subarray(out.length - clusters.length), clusters);
});

const kLeftAlone = [
  {what: 'not a WebM', file: bytes([1, 2, 3, 4])},
  {what: 'a duration written already',
   file: bytes(header, segment(bytes(info(1, el([0x44, 0x89], new Uint8Array(8))), cluster(0, block(10)))))},
  {what: 'a seek head, whose positions would move',
   file: bytes(header, segment(bytes(el([0x11, 0x4D, 0x9B, 0x74], []), info(), cluster(0, block(10)))))},
  {what: 'an Info whose size would not fit its width',
   file: bytes(header, segment(bytes(info(1, el([0xEC], new Uint8Array(110))), cluster(0, block(10)))))},
  {what: 'no block and no time', file: bytes(header, segment(info()))},
];
for (const {what, file} of kLeftAlone) {
  test(`left as it is: ${what}`, () => assert.equal(withDuration(file), null));
}
