// Injected at document start in every app page: window.__VELTO__ (invoke, listen,
// channel, window metadata), the dialog and opener page scripts, and the three
// blocked key combinations. __LABEL__ and __KIND__ are filled in by the host.
(function () {
  'use strict';
  if (window.__VELTO__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velto;
  var nextId = 1;
  var nextChannel = 1;
  var listeners = Object.create(null);
  var channels = Object.create(null);

  function invoke(cmd, args) {
    if (!handler) return Promise.reject('The Velto host bridge is not available');
    var msg;
    try {
      var call = { id: nextId++, cmd: String(cmd), args: args === undefined ? {} : args };
      if (inflates) call.bulk = 'gzip';
      msg = JSON.stringify(call);
    } catch (e) {
      return Promise.reject('invalid args for command ' + cmd + ': ' + e);
    }
    return handler.postMessage(msg).then(function (reply) {
      var answer = JSON.parse(reply);
      if (answer.ok && typeof answer.bulk === 'string') return takeBulk(String(cmd), answer.bulk);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }

  // A large answer is fetched as bytes from the app's own scheme, once, by its token: made
  // into a string in the host and handed over whole, it took seconds for a large vault. The
  // engine moves a scheme's body slowly for its size, so the host sends it compressed to a
  // page that can inflate it. It is inflated in one piece, not piped through as it comes:
  // piped, each small piece took its own turn through the stream's promises.
  var fetchAnswer = window.fetch.bind(window);
  var inflates = typeof DecompressionStream === 'function' && typeof TextDecoder === 'function';
  var mark = function (name) { if (window.performance && performance.mark) performance.mark(name); };
  function inflate(bytes) {
    var stream = new DecompressionStream('gzip');
    var writer = stream.writable.getWriter();
    writer.write(new Uint8Array(bytes)).catch(function () {});
    writer.close().catch(function () {});
    var reader = stream.readable.getReader();
    var decoder = new TextDecoder();
    var parts = [];
    function next() {
      return reader.read().then(function (step) {
        if (step.done) {
          parts.push(decoder.decode());
          return parts.join('');
        }
        parts.push(decoder.decode(step.value, { stream: true }));
        return next();
      });
    }
    return next();
  }
  function takeBulk(cmd, token) {
    var unread = function (why) { return 'The answer of ' + cmd + ' could not be read: ' + why; };
    mark('velto:bulk-fetch');
    return fetchAnswer(new URL('/__reply/' + token, location.href).href, { cache: 'no-store' }).then(function (r) {
      if (!r.ok) throw unread('status ' + r.status);
      if (!/^application\/gzip\b/.test(r.headers.get('Content-Type') || '')) return r.text();
      if (!inflates) throw unread('it came compressed');
      return r.arrayBuffer().then(inflate);
    }).then(function (text) {
      mark('velto:bulk-read');
      var value = JSON.parse(text);
      mark('velto:bulk-parsed');
      return value;
    }, function (e) { throw typeof e === 'string' ? e : unread(String(e)); });
  }

  function listen(event, fn) {
    var list = listeners[event] || (listeners[event] = []);
    var entry = { fn: fn };
    list.push(entry);
    return function () {
      var l = listeners[event];
      if (!l) return;
      var i = l.indexOf(entry);
      if (i >= 0) l.splice(i, 1);
    };
  }

  function channel(onMessage) {
    var n = nextChannel++;
    channels[n] = onMessage;
    return '__CHANNEL__:' + n;
  }

  // Answers how many listeners took the event: the host closes a window at once when
  // nothing on its page listens for "velto://close-requested".
  function emit(event, payload) {
    var l = (listeners[event] || []).slice();
    for (var i = 0; i < l.length; i++) {
      try { l[i].fn(payload); } catch (e) { console.error('[bridge] listener of ' + event + ' failed', e); }
    }
    return l.length;
  }

  function deliver(n, msg) {
    var fn = channels[n];
    if (fn) { try { fn(msg); } catch (e) { console.error('[bridge] channel ' + n + ' failed', e); } }
  }

  Object.defineProperty(window, '__VELTO__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      channel: channel,
      window: Object.freeze({ label: '__LABEL__', kind: '__KIND__' }),
      platform: 'linux',
      __emit: emit,
      __channel: deliver,
    }),
    writable: false,
    configurable: false,
  });

  // Native dialogs for alert and confirm; confirm answers a promise.
  window.alert = function (message) { invoke('plugin:dialog|message', { message: String(message) }).catch(function () {}); };
  window.confirm = function (message) { return invoke('plugin:dialog|confirm', { message: String(message) }); };

  // Links that would open a new window go to the system's handler.
  document.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!a) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url = a.href;
    if (!/^(https?:|mailto:|tel:)/i.test(url)) return;
    e.preventDefault();
    invoke('plugin:opener|open_url', { url: url }).catch(function () {});
  });

  // Ctrl+O, Ctrl+F and Ctrl+Shift+L belong to the menu, not to the webview.
  document.addEventListener('keydown', function (e) {
    var k = (e.key || '').toLowerCase();
    if (e.altKey || e.metaKey || !e.ctrlKey) return;
    if (((k === 'o' || k === 'f') && !e.shiftKey) || (k === 'l' && e.shiftKey)) e.preventDefault();
  }, true);
})();
