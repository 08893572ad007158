// A loopback XMLTV guide for the end-to-end tests: /guide.xml (plain),
// /guide.xml.gz (gzip) and /down (an HTML error page with status 200). The
// guide has `channels` channels ("ch1.tv", ...) with `programmes` programmes
// each, an hour apart from the hour before the start.
import { gzipSync } from 'node:zlib';
import { runWhenMain, serve } from './serve.mjs';

const H = 3_600_000;
const stamp = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

export function guideXml({ channels = 3, programmes = 4, now = Date.now() } = {}) {
  const first = Math.floor(now / H) * H - H;
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv generator-info-name="kemra-fake">'];
  for (let c = 1; c <= channels; c += 1) {
    lines.push(`<channel id="ch${c}.tv"><display-name>Channel ${c}</display-name><icon src="http://logo.example/ch${c}.png"/></channel>`);
  }
  for (let c = 1; c <= channels; c += 1) {
    for (let p = 0; p < programmes; p += 1) {
      const start = first + p * H;
      lines.push(`<programme start="${stamp(start)}" stop="${stamp(start + H)}" channel="ch${c}.tv">`
        + `<title>Show ${p + 1} on ${c}</title><desc>Episode ${p + 1} &amp; more</desc></programme>`);
    }
  }
  lines.push('</tv>', '');
  return lines.join('\n');
}

export function createXmltvFake(options = {}) {
  return {
    origin: '',
    requests: 0,
    handle({ path }) {
      this.requests += 1;
      const xml = guideXml(options);
      if (path === '/guide.xml') return { status: 200, headers: { 'Content-Type': 'application/xml' }, body: xml };
      if (path === '/guide.xml.gz') return { status: 200, headers: { 'Content-Type': 'application/gzip' }, body: gzipSync(xml) };
      if (path === '/down') return { status: 200, headers: { 'Content-Type': 'text/html' }, body: '<html><body>Service down</body></html>' };
      return { status: 404, headers: {}, body: 'not found' };
    },
  };
}

/** Serves the guide on loopback -> {url, fake, close}. */
export async function start(options = {}) {
  const fake = createXmltvFake(options);
  const server = await serve(fake);
  return { ...server, fake };
}

await runWhenMain(import.meta.url, start);
