'use strict';
// Starts "velmora-cli page-host" (the real native page server on the simulated shell)
// and talks to it through its standard streams.
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const readline = require('node:readline');

const ROOT = path.resolve(__dirname, '..');

// The command-line tool: VELMORA_CLI, else the test build or a development build.
function findCli() {
  const candidates = [
    process.env.VELMORA_CLI,
    path.join(ROOT, 'build', 'asan', 'tools', 'velmora-cli'),
    path.join(ROOT, 'build', 'dev', 'tools', 'velmora-cli'),
  ].filter(Boolean);
  return candidates.find((file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return true;
    } catch {
      return false;
    }
  }) || null;
}

// Resolves to { windows: {label: {url, facts}}, lines, waitFor(re), emit(), drop(),
// closeWindow(), close() }.
async function startHost(uiDir) {
  const cli = findCli();
  if (!cli) throw new Error('velmora-cli not built: set VELMORA_CLI or build build/dev');
  const child = spawn(cli, ['page-host', '--ui', uiDir], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
  });
  const lines = [];
  let waiters = [];
  const windows = {};
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    const m = /^window (\S+) (\S+) (.*)$/.exec(line);
    if (m) windows[m[1]] = { url: m[2], facts: JSON.parse(m[3]) };
    waiters = waiters.filter((w) => !w(line));
  });
  const exited = new Promise((done) => child.on('exit', (code) => done(code)));

  // Resolves with the first line (already seen or coming) that matches.
  function waitFor(re, timeoutMs = 10000) {
    const seen = lines.find((l) => re.test(l));
    if (seen) return Promise.resolve(seen);
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => fail(new Error(`no line matching ${re} from page-host`)), timeoutMs);
      waiters.push((line) => {
        if (!re.test(line)) return false;
        clearTimeout(timer);
        ok(line);
        return true;
      });
    });
  }

  await waitFor(/^ready$/);
  return {
    windows,
    lines,
    waitFor,
    emit(label, event, payload) { child.stdin.write(`${label} ${event} ${JSON.stringify(payload)}\n`); },
    drop(label) { child.stdin.write(`drop ${label}\n`); },
    closeWindow(label) { child.stdin.write(`close ${label}\n`); },
    async close() {
      child.stdin.end();
      return exited;
    },
  };
}

module.exports = { startHost, findCli, ROOT };
