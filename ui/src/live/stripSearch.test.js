import { describe, expect, it } from 'vitest';
import { matchesSearch } from '../epg/index.js';
import { formsMatch, nameForms, searchWords } from './stripSearch.js';

// The strip's prepared search must answer as the shared search does.
const NAMES = ['Kids 0004', 'Новости', 'Novosti 24', 'Café Crème', 'Ёлка', 'Sports HD', 'Щит', 'shchit', '', 'News  Local'];
const QUERIES = ['', '   ', 'k', 'K', 'kids', 'news local', 'local news', 'нов', 'novo', 'cafe', 'CRÈME', 'елка', 'yolka', 'shch',
  'щ', 'sports xx', 'hd  sports', 'ts'];

describe('strip search', () => {
  it.each(QUERIES)('answers the shared search for %j over every name', (query) => {
    const words = searchWords(query);
    for (const name of NAMES) expect([name, formsMatch(nameForms(name), words)]).toEqual([name, matchesSearch(name, query)]);
  });
});
