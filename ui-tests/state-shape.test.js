'use strict';
// The pages' tests draw from makeState; this keeps it honest against the document the
// native side really sends: every member it carries exists there with the same JSON type,
// so a renamed or retyped member fails here and not only on a user's screen.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { makeState } = require('./harness');
const { findCli } = require('./page-host');

const kind = (v) => (Array.isArray(v) ? 'array' : v === null ? 'null' : typeof v);

// Paths of the fixture whose type differs from the native document's, or that it lacks.
function mismatches(fixture, native, at = '') {
  const out = [];
  if (kind(fixture) !== kind(native)) return [`${at || '.'}: ${kind(fixture)} here, ${kind(native)} there`];
  if (kind(fixture) === 'object') {
    for (const [k, v] of Object.entries(fixture)) {
      if (!(k in native)) out.push(`${at}.${k}: missing there`);
      else out.push(...mismatches(v, native[k], `${at}.${k}`));
    }
  } else if (kind(fixture) === 'array' && fixture.length && native.length) {
    out.push(...mismatches(fixture[0], native[0], `${at}[0]`));
  }
  return out;
}

test('every member of the test state exists in the native state document with its type', (t) => {
  const cli = findCli();
  if (!cli) return t.skip('velmora-cli not built');
  // A signed-in start, Russian and dark as the fixture; the first state is printed whole.
  const out = execFileSync(cli, ['ui', '--signed-in'], {
    input: 'settings ui {"op":"ready"}\n',
    env: { ...process.env, VL_NO_WELCOME: '', ASAN_OPTIONS: 'detect_leaks=0' },
    encoding: 'utf8',
    timeout: 30000,
  });
  const line = out.split('\n').find((l) => l.startsWith('event settings state {'));
  assert.ok(line, out);
  const native = JSON.parse(line.slice('event settings state '.length));
  // Members that take other shapes by design: the sign-in view is 0 without one, and the
  // account's details come with its first refresh.
  const fixture = makeState({ login: native.login, account: { door: undefined, masked: undefined } });
  assert.deepEqual(mismatches(fixture, native), []);
});
