// Reading Kodi-style NFO files: XML first, a tag search in the text when the
// XML is broken.

const firstNumber = (text) => {
  const match = /^\s*(-?\d+(?:[.,]\d+)?)/.exec(String(text ?? ''));
  return match ? Number(match[1].replace(',', '.')) : undefined;
};
const positive = (value) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined);
const runtimeOf = (text) => {
  const digits = String(text ?? '').replace(/\D+/g, '');
  return digits ? positive(Number(digits)) : undefined;
};
const yearOf = (text) => {
  const year = Number.parseInt(String(text ?? '').trim().slice(0, 4), 10);
  return Number.isFinite(year) && year > 0 ? year : undefined;
};
const clean = (text) => {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  return trimmed === '' ? undefined : trimmed;
};

function idsFrom(uniqueIds, named) {
  let tmdb;
  let imdb;
  for (const { type, value } of uniqueIds) {
    const kind = String(type ?? '').toLowerCase();
    if (kind === 'tmdb') tmdb = value;
    else if (kind === 'imdb') imdb = value;
  }
  tmdb ??= named.tmdbid;
  imdb ??= named.imdbid;
  const id = named.id;
  if (id && tmdb === undefined && /^\d+$/.test(id)) tmdb = id;
  if (id && imdb === undefined && id.startsWith('tt')) imdb = id;
  const tmdbNumber = /^\d+$/.test(String(tmdb ?? '').trim()) ? Number(String(tmdb).trim()) : undefined;
  const imdbText = typeof imdb === 'string' && imdb.trim().startsWith('tt') ? imdb.trim() : undefined;
  return { tmdbId: tmdbNumber, imdbId: imdbText };
}

function assemble(read) {
  const result = {
    title: read('title') ?? read('originaltitle'),
    showTitle: read('showtitle'),
    year: yearOf(read('year')) ?? yearOf(read('premiered')) ?? yearOf(read('aired')) ?? yearOf(read('releasedate')),
    plot: read('plot') ?? read('outline'),
  };
  return result;
}

function fromXml(doc) {
  const first = (name, root = doc) => clean(root.getElementsByTagName(name)[0]?.textContent);
  const result = assemble((name) => first(name));
  const rating = positive(firstNumber(first('rating')))
    ?? positive(firstNumber(doc.querySelector('ratings rating value')?.textContent));
  const uniqueIds = [...doc.getElementsByTagName('uniqueid')].map((el) => ({ type: el.getAttribute('type'), value: clean(el.textContent) }));
  const ids = idsFrom(uniqueIds, { tmdbid: first('tmdbid'), imdbid: first('imdbid'), id: first('id') });
  const thumbs = [...doc.getElementsByTagName('thumb')];
  const aspect = (el) => String(el.getAttribute('aspect') ?? '').toLowerCase();
  const poster = thumbs.find((el) => aspect(el) === 'poster' && !el.hasAttribute('season'));
  const logo = ['clearlogo', 'logo', 'clearart'].map((kind) => thumbs.find((el) => aspect(el) === kind)).find(Boolean);
  const fanart = doc.getElementsByTagName('fanart')[0]?.getElementsByTagName('thumb')[0] ?? thumbs.find((el) => aspect(el) === 'landscape');
  return {
    ...result, rating, runtime: runtimeOf(first('runtime')), ...ids,
    poster: clean(poster?.textContent), logo: clean(logo?.textContent), backdrop: clean(fanart?.textContent),
  };
}

function fromText(text) {
  const unwrap = (value) => value.replace(/<!\[CDATA\[([\s\S]*?)\]\]>/g, '$1');
  const tag = (name) => {
    const match = new RegExp(`<${name}(?:\\s[^>]*)?>([\\s\\S]*?)</${name}>`, 'i').exec(text);
    return match ? clean(unwrap(match[1])) : undefined;
  };
  const result = assemble(tag);
  const rating = positive(firstNumber(tag('rating'))) ?? positive(firstNumber(tag('value')));
  const uniqueIds = [...text.matchAll(/<uniqueid\b([^>]*)>([\s\S]*?)<\/uniqueid>/gi)].map((m) => ({
    type: /type\s*=\s*["']([^"']*)["']/i.exec(m[1])?.[1], value: clean(unwrap(m[2])),
  }));
  const ids = idsFrom(uniqueIds, { tmdbid: tag('tmdbid'), imdbid: tag('imdbid'), id: tag('id') });
  return { ...result, rating, runtime: runtimeOf(tag('runtime')), ...ids };
}

/** What an NFO text says; fields it lacks are absent. */
export function readNfo(text) {
  const source = String(text ?? '');
  let read;
  try {
    const doc = new DOMParser().parseFromString(source, 'text/xml');
    read = doc.getElementsByTagName('parsererror').length > 0 ? fromText(source) : fromXml(doc);
  } catch {
    read = fromText(source);
  }
  return Object.fromEntries(Object.entries(read).filter(([, value]) => value !== undefined));
}
