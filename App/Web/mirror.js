// The page's mirror of the toy's controls, for screen readers and keyboards: the app
// (Engine/Backends/Web/WebPlatform.cpp) hands over the named controls a finger could press
// now, with their rectangles, whenever that list changes, and each becomes a real button,
// switch or slider of the page laid over its picture on the canvas. They take no touches or
// mouse presses (the canvas keeps every finger); a key or a screen reader's activation on one
// is a press on its object in the app. The subtitle is also put into a polite live region.
//
// Enter and Space on a mirrored control are that control's press alone: they stop here, so
// the scene's own binding of the same key (Space holds the device button) never hears them.
// A held key is a held press (a long press of the device button puts it away).

const layer = document.getElementById('controls');
const live = document.getElementById('subtitle-live');
const canvas = document.getElementById('canvas');
const elements = new Map();  // id → element
let heldId = 0;              // the control a key holds down, 0: none
let lastLive = '';
let updating = false;  // the page's own moves of its controls blur them: not a let-go
let send = () => {};

const isPressKey = (e) => e.key === 'Enter' || e.key === ' ';

function release() {
  if (!heldId) return;
  heldId = 0;
  send(0, 1, 0);
}

function sliderStep(el) {
  const min = Number(el.dataset.min), max = Number(el.dataset.max);
  return el.dataset.whole === 'true' ? 1 : Math.abs(max - min) / 10;
}

function onKeyDown(e) {
  const el = e.currentTarget;
  const id = Number(el.dataset.id);
  if (el.dataset.role === 'slider') {
    const min = Number(el.dataset.min), max = Number(el.dataset.max);
    const now = Number(el.getAttribute('aria-valuenow'));
    const step = sliderStep(el);
    const to = {ArrowRight: now + step, ArrowUp: now + step, ArrowLeft: now - step,
                ArrowDown: now - step, PageUp: now + step * 2, PageDown: now - step * 2,
                Home: min, End: max}[e.key];
    if (to === undefined) return;
    e.preventDefault();
    e.stopPropagation();
    send(id, 2, Math.min(Math.max(to, Math.min(min, max)), Math.max(min, max)));
    return;
  }
  if (!isPressKey(e)) return;
  e.preventDefault();
  e.stopPropagation();
  if (e.repeat || heldId) return;
  heldId = id;
  el.dataset.keyed = String(performance.now());
  send(id, 0, 0);
}

function onKeyUp(e) {
  if (!isPressKey(e) || e.currentTarget.dataset.role === 'slider') return;
  e.preventDefault();
  e.stopPropagation();
  e.currentTarget.dataset.keyed = String(performance.now());
  release();
}

// A screen reader's activation (no key, no pointer: the page's buttons take no pointer) is
// one whole press; the click a browser makes of a key press is not another.
function onClick(e) {
  const el = e.currentTarget;
  if (el.dataset.role === 'slider' || heldId) return;
  if (performance.now() - Number(el.dataset.keyed || 0) < 1000) return;
  const id = Number(el.dataset.id);
  send(id, 0, 0);
  send(id, 1, 0);
}

function make(control) {
  const el = control.role === 'slider' ? document.createElement('div')
                                       : document.createElement('button');
  if (control.role === 'slider') {
    el.setAttribute('role', 'slider');
    el.tabIndex = 0;
  } else {
    el.type = 'button';
    if (control.role === 'switch') el.setAttribute('role', 'switch');
  }
  el.dataset.id = String(control.id);
  el.dataset.role = control.role;
  el.addEventListener('keydown', onKeyDown);
  el.addEventListener('keyup', onKeyUp);
  el.addEventListener('click', onClick);
  el.addEventListener('blur', () => { if (!updating && heldId === control.id) release(); });
  return el;
}

function place(el, control) {
  el.setAttribute('aria-label', control.name);
  el.style.left = control.x + 'px';
  el.style.top = control.y + 'px';
  el.style.width = control.width + 'px';
  el.style.height = control.height + 'px';
  if (control.role === 'switch') el.setAttribute('aria-checked', String(!!control.checked));
  if (control.role === 'slider') {
    el.dataset.min = String(control.min);
    el.dataset.max = String(control.max);
    el.dataset.whole = String(!!control.whole);
    el.setAttribute('aria-valuemin', String(control.min));
    el.setAttribute('aria-valuemax', String(control.max));
    el.setAttribute('aria-valuenow', String(control.value));
    el.setAttribute('aria-valuetext', control.whole ? String(control.value)
                                                    : Math.round(control.value * 100) + '%');
  }
}

function update(json) {
  let view;
  try {
    view = JSON.parse(json);
  } catch (e) {
    console.warn('riseeye: the controls could not be mirrored: ' + e.message);
    return;
  }
  const box = canvas.getBoundingClientRect();
  Object.assign(layer.style, {left: box.left + 'px', top: box.top + 'px',
                              width: box.width + 'px', height: box.height + 'px'});
  updating = true;
  const focused = document.activeElement;
  const focusedAt = [...layer.children].indexOf(focused);
  const keep = new Set(view.controls.map((control) => control.id));
  for (const [id, el] of elements) {
    if (keep.has(id)) continue;
    el.remove();
    elements.delete(id);
  }
  view.controls.forEach((control, i) => {
    let el = elements.get(control.id);
    if (!el) {
      el = make(control);
      elements.set(control.id, el);
    }
    place(el, control);
    // In the list's order, which is the tab order.
    if (layer.children[i] !== el) layer.insertBefore(el, layer.children[i] || null);
  });
  // A control moved in the page's order loses the focus, and one that went away takes it
  // along: the focus goes back to it, or to the one now in its place, so a keyboard is never
  // left on nothing.
  if (focusedAt >= 0 && document.activeElement !== focused) {
    const next = layer.contains(focused) ? focused
        : layer.children[Math.min(focusedAt, layer.children.length - 1)];
    next?.focus({preventScroll: true});
  }
  updating = false;
  if (view.live !== lastLive) {
    lastLive = view.live;
    live.textContent = view.live;
  }
}

// A key held on a control that went away meanwhile still lets go of its press, and never
// reaches the scene's own bindings.
document.addEventListener('keyup', (e) => {
  if (!heldId || !isPressKey(e) || layer.contains(e.target)) return;
  e.stopPropagation();
  release();
}, true);

export const mirror = {
  update,
  // `fn(id, action, value)`: 0 down, 1 up, 2 a slider's value.
  connect(fn) { send = fn; },
};
