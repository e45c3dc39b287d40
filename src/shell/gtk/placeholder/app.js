// Exercises the host bridge: a command, the menu and deep-link events.
const bridge = window.__VELTO__;
const list = document.getElementById('events');
function show(name, payload) {
  const li = document.createElement('li');
  li.textContent = name + ' ' + JSON.stringify(payload);
  list.appendChild(li);
}
if (bridge) {
  document.getElementById('label').textContent = bridge.window.label;
  bridge.invoke('get_build_number').then(
    (label) => { document.getElementById('build').textContent = String(label); },
    (err) => { document.getElementById('build').textContent = 'b?'; show('error', err); },
  );
  for (const name of ['menu-event', 'velto://open-mission', 'velto://open-find-expert', 'velto://open-invite']) {
    bridge.listen(name, (payload) => show(name, payload));
  }
} else {
  document.getElementById('build').textContent = 'no host bridge';
}
window.__veltoFrontendReady = true;
