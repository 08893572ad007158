// The phone guide's drawing on the phone: a 1,000-channel `guideData` frame
// reaches the companion page in a real browser (MiniBrowser, through the
// harness's startBrowser) over a loopback WebSocket of our own, and the page
// parses it, builds the cards and shows them. Its floor, in the same run and
// the same browser: the same document without its scripts, handed the final
// markup of the list that the page drew. Both are timed from the start of the
// work to the first frame after it, layout included.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { startBrowser } from '../../tests/e2e/harness.mjs';

const ROUNDS = 21;
const CHANNELS = 1000;
const RATIO_TARGET = 1.2;
const ms = (value) => `${value.toFixed(1)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const PAGE = readFileSync(join(import.meta.dirname, '../../src/web_server/companion_page.html'), 'utf8');

// Timing probe, put before the page's own scripts: it wraps each socket's
// message handler and notes how long a message took to be shown.
const PROBE = `<script>
window.__benchTimes = [];
(function () {
  var Native = window.WebSocket;
  function note(t0) {
    void document.body.offsetHeight;
    var laid = performance.now() - t0;
    requestAnimationFrame(function () { setTimeout(function () { window.__benchTimes.push([laid, performance.now() - t0]); }, 0); });
  }
  window.__benchNote = note;
  window.WebSocket = function (url) {
    var socket = new Native(url);
    var handler = null;
    Object.defineProperty(socket, 'onmessage', {
      set: function (fn) { handler = fn; },
      get: function () { return handler; },
    });
    socket.addEventListener('message', function (event) {
      if (!handler) return;
      var t0 = performance.now();
      handler.call(socket, event);
      if (String(event.data).indexOf('"guideData"') >= 0) note(t0);
    });
    return socket;
  };
})();
</script>`;

const withProbe = PAGE.replace('<head>', `<head>${PROBE}`);
// The floor: the same markup and style sheet, none of the page's scripts, the guide pane showing.
const bare = PAGE.replace(/<script[\s\S]*?<\/script>/g, '')
  .replace('<head>', `<head>${PROBE}`)
  .replace('id="pane-remote" class="pane active"', 'id="pane-remote" class="pane"')
  .replace('id="pane-guide" class="pane"', 'id="pane-guide" class="pane active"');

function guideFrame(round) {
  const now = Date.now();
  const channels = Array.from({ length: CHANNELS }, (_, i) => ({
    stream_id: `b_${i + 1}`,
    name: `Channel ${i + 1} ${round % 2 ? 'HD' : 'FHD'}`,
    logo: '',
    channel_num: i + 1,
    current_program: {
      title: `Programme ${i + 1}: the evening's <main> event & more`,
      start: new Date(now - 1_800_000).toISOString(),
      end: new Date(now + 1_800_000).toISOString(),
      progress_percent: 50,
      time_remaining: '30m left',
    },
    next_program: { title: `Later on ${i + 1}`, start: new Date(now + 1_800_000).toISOString() },
  }));
  return JSON.stringify({ type: 'guideData', categoryId: '__favorites__', search: '', channels });
}

// A text frame from the server (unmasked), as RFC 6455 lays it out.
function textFrame(text) {
  const body = Buffer.from(text);
  let head;
  if (body.length < 126) head = Buffer.from([0x81, body.length]);
  else if (body.length < 65536) {
    head = Buffer.alloc(4);
    head[0] = 0x81; head[1] = 126; head.writeUInt16BE(body.length, 2);
  } else {
    head = Buffer.alloc(10);
    head[0] = 0x81; head[1] = 127; head.writeBigUInt64BE(BigInt(body.length), 2);
  }
  return Buffer.concat([head, body]);
}

const sockets = new Set();
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://x').pathname;
  response.writeHead(path === '/' || path === '/bare' ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  response.end(path === '/' ? withProbe : path === '/bare' ? bare : '');
});
server.on('upgrade', (request, socket) => {
  const accept = createHash('sha1').update(`${request.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
  socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
  socket.on('data', () => {}); // the phone's asks are not answered here
  socket.on('error', () => {});
  socket.on('close', () => sockets.delete(socket));
  sockets.add(socket);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// Two browsers of one size side by side in the same run, their rounds taken
// in turn, so that a busy machine weighs on both alike.
const phone = await startBrowser(`${origin}/?token=bench`);
const floorBrowser = await startBrowser(`${origin}/bare`);
try {
  const times = (browser, count) => browser.waitFor(
    () => browser.execute(async (n) => (window.__benchTimes.length >= n ? window.__benchTimes : null), count),
    { what: `${count} drawn lists`, timeoutMs: 60_000 });
  await phone.waitFor(() => phone.execute(async () => document.getElementById('conn-text').textContent === 'Connected'),
    { what: 'the page to connect' });
  await phone.click('[data-tab="guide"]');

  // The first list tells the floor its markup.
  for (const socket of sockets) socket.write(textFrame(guideFrame(0)));
  await times(phone, 1);
  const markup = await phone.execute(async () => document.getElementById('guide-list').innerHTML);
  const cards = await phone.execute(async () => document.querySelectorAll('#guide-list .card').length);
  await floorBrowser.execute(async (html) => {
    window.__benchMarkup = html;
    document.getElementById('guide-list').innerHTML = html;
    return true;
  }, markup);

  const page = [];
  const floor = [];
  for (let round = 1; round <= ROUNDS; round += 1) {
    const frame = textFrame(guideFrame(round));
    for (const socket of sockets) socket.write(frame);
    page.push((await times(phone, round + 1))[round]);
    await floorBrowser.execute(async () => {
      const t0 = performance.now();
      document.getElementById('guide-list').innerHTML = window.__benchMarkup;
      window.__benchNote(t0);
      return true;
    });
    floor.push((await times(floorBrowser, round))[round - 1]);
  }

  // Parsed, built and laid out: the work up to the frame, which both share.
  const drawn = median(page.map((t) => t[0]));
  const bareDrawn = median(floor.map((t) => t[0]));
  const framed = median(page.map((t) => t[1]));
  console.log(`phone guide of ${cards} channels (${(Buffer.byteLength(guideFrame(0)) / 1024).toFixed(0)} KB frame): page median ${ms(drawn)} `
    + `(next frame ${ms(framed)}), bare markup median ${ms(bareDrawn)}, ratio ${(drawn / bareDrawn).toFixed(2)} (target: ratio <= ${RATIO_TARGET})`);
} finally {
  await phone.close();
  await floorBrowser.close();
  for (const socket of sockets) socket.destroy();
  server.close();
}
