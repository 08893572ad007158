// A small WebSocket client over node:net for the tests: the handshake, masked
// text frames out, text and close frames in. Enough to act as a phone.
import { createHash, randomBytes } from 'node:crypto';
import { connect } from 'node:net';

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

/**
 * Opens `ws://127.0.0.1:{port}{path}`. Resolves with { send(text), next(timeoutMs),
 * closed (a promise of { code, reason }), close() } once the server answered
 * 101; rejects with the status line otherwise.
 */
export function openSocket(port, path, { timeoutMs = 10_000 } = {}) {
  return new Promise((resolve, reject) => {
    const key = randomBytes(16).toString('base64');
    const socket = connect(port, '127.0.0.1');
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('WebSocket handshake timed out')); }, timeoutMs);
    let buffer = Buffer.alloc(0);
    let upgraded = false;
    const frames = [];
    const waiters = [];
    let closeInfo = null;
    let resolveClosed;
    const closed = new Promise((r) => { resolveClosed = r; });

    const deliver = (frame) => {
      const waiter = waiters.shift();
      if (waiter) waiter(frame);
      else frames.push(frame);
    };
    const finish = (info) => {
      if (closeInfo) return;
      closeInfo = info;
      resolveClosed(info);
      while (waiters.length) waiters.shift()(null);
    };

    const pieces = [];
    const parseFrames = () => {
      while (buffer.length >= 2) {
        const header = buffer[0];
        const opcode = header & 0x0f;
        let length = buffer[1] & 0x7f;
        let offset = 2;
        if (length === 126) {
          if (buffer.length < 4) return;
          length = buffer.readUInt16BE(2);
          offset = 4;
        } else if (length === 127) {
          if (buffer.length < 10) return;
          length = Number(buffer.readBigUInt64BE(2));
          offset = 10;
        }
        if (buffer.length < offset + length) return;
        const payload = buffer.subarray(offset, offset + length);
        buffer = buffer.subarray(offset + length);
        const fin = (header & 0x80) !== 0;
        // A long text message may come in pieces: a text frame without FIN, then continuation frames.
        if (opcode === 0x1 || opcode === 0x0) {
          pieces.push(payload);
          if (fin) {
            deliver(Buffer.concat(pieces).toString('utf8'));
            pieces.length = 0;
          }
        } else if (opcode === 0x8) {
          const code = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
          finish({ code, reason: payload.subarray(2).toString('utf8') });
          socket.end(frame(0x8, payload.subarray(0, 2)));
        } else if (opcode === 0x9) socket.write(frame(0xa, payload));
      }
    };

    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!upgraded) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString('latin1');
        buffer = buffer.subarray(end + 4);
        clearTimeout(timer);
        const status = head.split('\r\n')[0];
        const accept = createHash('sha1').update(key + GUID).digest('base64');
        if (!/^HTTP\/1\.1 101/.test(status) || !head.includes(accept)) {
          socket.destroy();
          reject(new Error(status));
          return;
        }
        upgraded = true;
        resolve({
          send: (text) => socket.write(frame(0x1, Buffer.from(text, 'utf8'))),
          next: (limitMs = 10_000) => (frames.length ? Promise.resolve(frames.shift())
            : closeInfo ? Promise.resolve(null)
            : new Promise((r, j) => {
              const t = setTimeout(() => j(new Error('no frame in time')), limitMs);
              waiters.push((value) => { clearTimeout(t); r(value); });
            })),
          closed,
          close: () => socket.destroy(),
        });
      }
      parseFrames();
    });
    socket.on('error', (error) => { clearTimeout(timer); if (!upgraded) reject(error); finish({ code: 1006, reason: String(error.message) }); });
    socket.on('close', () => finish({ code: 1006, reason: '' }));
    socket.write([
      `GET ${path} HTTP/1.1`, `Host: 127.0.0.1:${port}`, 'Upgrade: websocket', 'Connection: Upgrade',
      `Sec-WebSocket-Key: ${key}`, 'Sec-WebSocket-Version: 13', '', '',
    ].join('\r\n'));
  });
}

// One frame from the client: always masked, as the protocol requires.
function frame(opcode, payload) {
  const mask = randomBytes(4);
  const length = payload.length;
  const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length])
    : length < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 0xff])
    : (() => { const b = Buffer.alloc(10); b[0] = 0x80 | opcode; b[1] = 0x80 | 127; b.writeBigUInt64BE(BigInt(length), 2); return b; })();
  const masked = Buffer.from(payload);
  for (let i = 0; i < masked.length; i += 1) masked[i] ^= mask[i % 4];
  return Buffer.concat([head, mask, masked]);
}
