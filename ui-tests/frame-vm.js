'use strict';
// Runs ui/app.js in a Node VM with a minimal document, for tests of its pure functions
// (texts, escaping, lookups). The loader adds one line at the end of the script's closure
// that hands those functions to the test; the page itself exposes nothing.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_DIR } = require('./browser');

const SOURCE = fs.readFileSync(path.join(UI_DIR, 'app.js'), 'utf8');
const EXPORTS = 't, L, has, esc, keyOf, keyLabel, fixedKey, keyName, keyGen, trLangName, clock, I18N, ' +
  'KEY_TEXT, ICON_PX, onMessage, sw, opt, dd, icon';

function fakeElement() {
  return {
    innerHTML: '',
    addEventListener() {},
    querySelector: () => null,
    querySelectorAll: () => [],
    contains: () => false,
    setAttribute(k, v) { this[`attr:${k}`] = String(v); },
    getAttribute(k) { return this[`attr:${k}`] ?? null; },
  };
}

function loadFrame({ view } = {}) {
  const end = SOURCE.lastIndexOf('})();');
  if (end < 0) throw new Error('app.js: the closure\'s end was not found');
  const code = `${SOURCE.slice(0, end)}globalThis.__frame = { ${EXPORTS} };\n${SOURCE.slice(end)}`;
  const app = fakeElement();
  const root = fakeElement();
  const sent = [];
  const ctx = {
    VL_VIEW: view,
    devicePixelRatio: 1,
    innerHeight: 600,
    addEventListener() {},
    setTimeout: () => 0,
    clearTimeout() {},
    setInterval: () => 0,
    MutationObserver: class { observe() {} },
    document: {
      documentElement: root,
      activeElement: null,
      addEventListener() {},
      getElementById: (id) => (id === 'app' ? app : null),
    },
    __VL_SHELL__: {
      invoke: (cmd, args) => { sent.push(args.msg); return Promise.resolve(null); },
      listen: () => Promise.resolve(() => {}),
    },
  };
  ctx.window = ctx;
  vm.createContext(ctx);
  vm.runInContext(code, ctx, { filename: 'app.js' });
  const frame = ctx.__frame;
  frame.app = app;
  frame.root = root;
  frame.sent = sent;
  frame.state = (state) => frame.onMessage({ op: 'state', state });
  return frame;
}

module.exports = { loadFrame, SOURCE };
