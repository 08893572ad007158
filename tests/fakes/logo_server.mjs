// A loopback logo host for the logo cache tests and benchmark: PNG images
// drawn on request, with every request counted per path and User-Agent.
//   /logos/<name>.png         a 64 x 32 logo: "dark" names black on transparent, others a light grey bar
//   /bytes/<n>/<name>.png     <n> bytes of a PNG-looking body (distinct per name)
//   anything else             404
import { deflateSync } from 'node:zlib';
import { runWhenMain, serve } from './serve.mjs';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGBA PNG of width x height whose pixel (x, y) is paint(x, y) -> [r, g, b, a]. */
export function encodePng(width, height, paint) {
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    const start = y * (width * 4 + 1);
    for (let x = 0; x < width; x += 1) Buffer.from(paint(x, y)).copy(rows, start + 1 + x * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

const inBar = (x, y) => x >= 8 && x < 56 && y >= 8 && y < 24;
const DARK = encodePng(64, 32, (x, y) => (inBar(x, y) ? [0, 0, 0, 255] : [0, 0, 0, 0]));
const LIGHT = encodePng(64, 32, (x, y) => (inBar(x, y) ? [230, 230, 235, 255] : [0, 0, 0, 0]));

function sizedBody(size, name) {
  const body = Buffer.alloc(size, name.length % 251);
  body.write(`\x89PNG${name}`, 0, 'latin1');
  return body;
}

export function createLogoServer() {
  const counts = new Map();
  const fake = {
    origin: '',
    handle({ path, headers }) {
      const key = `${path} ${headers['user-agent'] ?? ''}`;
      counts.set(key, (counts.get(key) ?? 0) + 1);
      const logo = /^\/logos\/([\w-]+)\.png$/.exec(path);
      if (logo) return { status: 200, headers: { 'Content-Type': 'image/png' }, body: logo[1].startsWith('dark') ? DARK : LIGHT };
      const sized = /^\/bytes\/(\d+)\/([\w-]+)\.png$/.exec(path);
      if (sized) return { status: 200, headers: { 'Content-Type': 'image/png' }, body: sizedBody(Number(sized[1]), sized[2]) };
      return { status: 404, headers: {}, body: 'not found' };
    },
    url: (path) => `${fake.origin}${path}`,
    /** Requests of a path, optionally only those with that User-Agent. */
    requests(path, userAgent) {
      let total = 0;
      for (const [key, n] of counts) {
        const [keyPath, ...agent] = key.split(' ');
        if (keyPath === path && (userAgent === undefined || agent.join(' ') === userAgent)) total += n;
      }
      return total;
    },
    total: () => [...counts.values()].reduce((a, b) => a + b, 0),
  };
  return fake;
}

export async function startLogoServer() {
  const fake = createLogoServer();
  const server = await serve(fake);
  return Object.assign(fake, { url: fake.url, close: server.close, port: server.port });
}

await runWhenMain(import.meta.url, () => startLogoServer());
