// The page side of the bridge, window.__VL_SHELL__, and the small helpers of the page
// server that do not need Asio.
#include <utility>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "vl-shell/src/page_server.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace vl::shell {

// invoke(cmd, args) -> Promise: POSTs {cmd, args} under the page's token as a keepalive
// request (so a message sent as the page closes still leaves) and rejects with the
// short code of the refusal or of the command.
// listen(event, handler) -> Promise<unlisten>: every listener shares the page's one
// EventSource; the promise resolves once the server has registered the event on that
// stream, so an emit after it cannot be missed. After a reconnect (a new stream id)
// every event is registered again.
const char* const kBridgeScript = R"JS((function () {
  'use strict';
  if (window.__VL_SHELL__) return;
  var m = /^\/w\/([0-9a-f]+)\//.exec(location.pathname);
  var base = m ? '/w/' + m[1] + '/__vl/' : null;
  function post(what, body) {
    if (!base) return Promise.reject('no_window');
    return fetch(base + what, {
      method: 'POST', body: JSON.stringify(body), keepalive: true, cache: 'no-store',
      credentials: 'same-origin', headers: { 'Content-Type': 'text/plain;charset=UTF-8' }
    }).then(function (res) {
      if (!res.ok) {
        return res.text().then(function (t) { throw (t || ('http_' + res.status)); });
      }
      return res.json();
    }, function () { throw 'network'; });
  }
  function invoke(cmd, args) {
    return post('invoke', { cmd: String(cmd), args: args === undefined ? {} : args }).then(function (r) {
      if (!r || r.ok !== true) throw (r && r.error) || 'failed';
      return r.value;
    });
  }
  var es = null, sid = null, waiting = [], handlers = {}, registered = {};
  function ready() {
    if (!es) {
      es = new EventSource(base + 'events');
      es.addEventListener('hello', function (e) {
        var again = sid !== null;
        sid = JSON.parse(e.data).sid;
        var w = waiting; waiting = [];
        w.forEach(function (f) { f(sid); });
        if (again) {
          Object.keys(handlers).forEach(function (name) { registered[name] = register(name); });
        }
      });
      es.addEventListener('vl', function (e) {
        var msg = JSON.parse(e.data);
        (handlers[msg.event] || []).slice().forEach(function (h) {
          try { h({ event: msg.event, payload: msg.payload }); } catch (err) { setTimeout(function () { throw err; }); }
        });
      });
    }
    return sid !== null ? Promise.resolve(sid) : new Promise(function (f) { waiting.push(f); });
  }
  function register(name) {
    return ready().then(function (s) {
      return post('listen', { sid: s, event: name }).catch(function (code) {
        // The stream was replaced meanwhile: the new stream's hello registers again.
        if (code === 'unknown_stream' && s !== sid) return ready().then(function (s2) {
          return post('listen', { sid: s2, event: name });
        });
        throw code;
      });
    });
  }
  function listen(event, handler) {
    if (!base) return Promise.reject('no_window');
    var name = String(event);
    var list = handlers[name] || (handlers[name] = []);
    list.push(handler);
    if (!registered[name]) registered[name] = register(name);
    return registered[name].then(function () {
      return function unlisten() {
        var l = handlers[name];
        if (!l) return;
        var i = l.indexOf(handler);
        if (i >= 0) l.splice(i, 1);
        if (l.length === 0) {
          delete handlers[name];
          delete registered[name];
          if (sid !== null) post('unlisten', { sid: sid, event: name }).catch(function () {});
        }
      };
    }, function (code) {
      var l = handlers[name], i = l ? l.indexOf(handler) : -1;
      if (i >= 0) l.splice(i, 1);
      if (l && l.length === 0) { delete handlers[name]; delete registered[name]; }
      throw code;
    });
  }
  Object.defineProperty(window, '__VL_SHELL__', {
    value: Object.freeze({ invoke: invoke, listen: listen }), writable: false, configurable: false
  });
})();)JS";

std::string random_token() {
    unsigned char bytes[16];
#if defined(_WIN32)
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        throw std::runtime_error("no system random source");
    }
#else
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) throw std::runtime_error("no system random source");
        got += static_cast<std::size_t>(n);
    }
#endif
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace vl::shell
