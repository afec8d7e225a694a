'use strict';
// The state document as the native side sends it: the page console is started signed in,
// told the language, theme and hotkeys, and asked for a whole state with one more "ready".
// Its labels, presets and formats are the program's own, so pages drawn from it look as
// they do for a user (the hand-made test state keeps only the members the tests read).
const { execFileSync } = require('node:child_process');
const { findCli } = require('./page-host');

const page = (msg) => `settings ui ${JSON.stringify(msg)}`;

// bindings: action id -> binding text, set in the given order. Throws when the console
// refuses one of them (a fixture that is not a valid keymap would prove nothing).
// request: {action, binding}, one more change sent last, whose answer the state keeps in
// keys.result. Gives null when velmora-cli is not built.
const keySet = (action, binding) => page({
  op: 'action', name: 'keySet', value: JSON.stringify({ action, binding, swap: false }),
});
function nativeState({ lang = 'ru', theme = 'dark', bindings = {}, request = null } = {}) {
  const cli = findCli();
  if (!cli) return null;
  const lines = [
    page({ op: 'ready' }),
    page({ op: 'set', key: 'ui.lang', value: lang }),
    page({ op: 'set', key: 'ui.theme', value: theme }),
    ...Object.entries(bindings).map(([action, binding]) => keySet(action, binding)),
    page({ op: 'action', name: 'keyDismiss', value: '' }),
    ':wait 0',  // what comes after may be refused
    ...(request ? [keySet(request.action, request.binding)] : []),
    page({ op: 'ready' }),
  ];
  const out = execFileSync(cli, ['ui', '--signed-in'], {
    input: lines.join('\n') + '\n',
    env: { ...process.env, VL_NO_WELCOME: '', ASAN_OPTIONS: 'detect_leaks=0' },
    encoding: 'utf8',
    timeout: 30000,
  });
  const mark = out.indexOf('> :wait 0');
  const setup = mark < 0 ? out : out.slice(0, mark);
  const rejected = setup.split('\n').filter((l) => /key_rejected_/.test(l));
  if (rejected.length) throw new Error(`the console refused a binding: ${rejected.join('; ')}`);
  const states = out.split('\n').filter((l) => l.startsWith('event settings state {'));
  if (!states.length) throw new Error(`no state from the console:\n${out}`);
  const state = JSON.parse(states[states.length - 1].slice('event settings state '.length));
  // A fresh sign-in ends on its last step; its Start button puts that away and the window
  // shows its sections, as for a user who signed in before.
  state.login = 0;
  return state;
}

// The state for pictures of the pages: the native document with `over` merged in; without
// velmora-cli, the tests' state with the native key labels and presets, said on stderr.
function pictureState({ lang = 'ru', theme = 'dark', bindings, ...over } = {}) {
  const { makeState, merge, realKeys } = require('./harness');
  const key = JSON.stringify([lang, theme, bindings || {}]);
  if (!(key in natives)) natives[key] = nativeState({ lang, theme, bindings });
  const native = natives[key];
  if (native) return merge(native, over);
  if (!warned) console.error('velmora-cli not built: the pictures use the tests\' state');
  warned = true;
  return makeState({ lang, theme, keys: realKeys(lang, bindings), ...over });
}
let warned = false;
const natives = {};

module.exports = { nativeState, pictureState };
