// A WebM from a browser's MediaRecorder is written as it is recorded, so its header has no
// duration: a video element then reports an endless clip (no seeking, no length shown) and
// some players refuse it. withDuration writes the duration into the segment's Info, taking it
// from the clip's own last block (or `atLeastMs`, the time the recording ran, when that is
// longer).
//
// The Info grows by the duration's 11 bytes; its size, and the segment's when that is known,
// are written again in the width they had. A file with a seek head or cues (whose positions
// would move) or a size that would not fit its width is left as it is: null is returned, never
// a damaged file.

const kSegment = 0x18538067, kInfo = 0x1549A966, kCluster = 0x1F43B675;
const kSeekHead = 0x114D9B74, kCues = 0x1C53BB6B;
const kTimecodeScale = 0x2AD7B1, kDuration = 0x4489;
const kTimecode = 0xE7, kSimpleBlock = 0xA3, kBlockGroup = 0xA0, kBlock = 0xA1;
// The segment's own children: where a cluster of unknown size ends.
const kTopLevel = new Set([kCluster, kInfo, kSeekHead, kCues, 0x1654AE6B, 0x1254C367, 0x1941A469,
                           0x1043A770]);

function readId(bytes, at) {
  const first = bytes[at];
  let length = 1;
  while (length <= 4 && !(first & (0x80 >> (length - 1)))) ++length;
  if (length > 4 || at + length > bytes.length) return null;
  let id = 0;
  for (let i = 0; i < length; ++i) id = id * 256 + bytes[at + i];
  return {id, length};
}

function readSize(bytes, at) {
  const first = bytes[at];
  let length = 1;
  while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
  if (length > 8 || at + length > bytes.length) return null;
  let value = first & (0xFF >> length);
  let allOnes = value === (0xFF >> length);
  for (let i = 1; i < length; ++i) {
    value = value * 256 + bytes[at + i];
    if (bytes[at + i] !== 0xFF) allOnes = false;
  }
  return {value, length, unknown: allOnes};
}

// One element at `at`: its id, where its size is written and how wide, where its data starts
// and ends (the end of `limit` when its size is unknown).
function element(bytes, at, limit) {
  const id = readId(bytes, at);
  if (!id) return null;
  const size = readSize(bytes, at + id.length);
  if (!size) return null;
  const start = at + id.length + size.length;
  const end = size.unknown ? limit : start + size.value;
  if (end > limit && !size.unknown) return null;
  return {id: id.id, sizeAt: at + id.length, sizeLength: size.length, size: size.value,
          unknown: size.unknown, start, end};
}

function readUint(bytes, start, end) {
  let value = 0;
  for (let i = start; i < end; ++i) value = value * 256 + bytes[i];
  return value;
}

function writeSize(bytes, at, length, value) {
  if (value >= 2 ** (7 * length) - 1) return false;  // all ones would read as unknown
  let rest = value;
  for (let i = length - 1; i > 0; --i) {
    bytes[at + i] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  bytes[at] = (0x80 >> (length - 1)) | rest;
  return true;
}

// The latest block start in a cluster's data, in the segment's ticks; -1 when none.
function lastBlockIn(bytes, cluster) {
  let base = 0, latest = -1;
  for (let at = cluster.start; at < cluster.end;) {
    const child = element(bytes, at, cluster.end);
    if (!child) break;
    if (cluster.unknown && kTopLevel.has(child.id)) {
      cluster.end = at;
      break;
    }
    if (child.id === kTimecode) base = readUint(bytes, child.start, child.end);
    let block = child.id === kSimpleBlock ? child : null;
    if (child.id === kBlockGroup) {
      for (let inner = child.start; inner < child.end;) {
        const part = element(bytes, inner, child.end);
        if (!part) break;
        if (part.id === kBlock) block = part;
        inner = part.end;
      }
    }
    if (block) {
      const track = readSize(bytes, block.start);
      if (track) {
        const at16 = block.start + track.length;
        const relative = ((bytes[at16] << 8) | bytes[at16 + 1]) << 16 >> 16;
        latest = Math.max(latest, base + relative);
      }
    }
    at = child.end;
  }
  return latest;
}

export function withDuration(input, atLeastMs = 0) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const header = element(bytes, 0, bytes.length);
  if (!header || header.id !== 0x1A45DFA3) return null;
  const segment = element(bytes, header.end, bytes.length);
  if (!segment || segment.id !== kSegment) return null;
  let info = null, scale = 1000000, latest = -1;
  for (let at = segment.start; at < segment.end;) {
    const child = element(bytes, at, segment.end);
    if (!child) break;
    if (child.id === kSeekHead || child.id === kCues) return null;
    if (child.id === kInfo) {
      info = child;
      for (let inner = child.start; inner < child.end;) {
        const part = element(bytes, inner, child.end);
        if (!part) return null;
        if (part.id === kDuration) return null;  // written already
        if (part.id === kTimecodeScale) scale = readUint(bytes, part.start, part.end) || scale;
        inner = part.end;
      }
    }
    if (child.id === kCluster) latest = Math.max(latest, lastBlockIn(bytes, child));
    at = child.end;
  }
  if (!info || info.unknown) return null;
  const ticks = Math.max(latest, atLeastMs * 1e6 / scale);
  if (!(ticks > 0)) return null;

  const added = new Uint8Array(11);
  added.set([0x44, 0x89, 0x88]);
  new DataView(added.buffer).setFloat64(3, ticks);
  const out = new Uint8Array(bytes.length + added.length);
  out.set(bytes.subarray(0, info.end));
  out.set(added, info.end);
  out.set(bytes.subarray(info.end), info.end + added.length);
  if (!writeSize(out, info.sizeAt, info.sizeLength, info.size + added.length)) return null;
  if (!segment.unknown &&
      !writeSize(out, segment.sizeAt, segment.sizeLength, segment.size + added.length)) return null;
  return out;
}
