// Test set-up of the live-TV dialogs: a small library on a real SQLite file,
// the source records the bridge would give, and element sizes for jsdom so
// that virtual lists draw their rows.

import { openAccess } from '../library/access/testing.js';

export const SOURCES = [
  { id: 's1', name: 'Provider One' },
  { id: 's2', name: 'Provider Two' },
  { id: 's3', name: 'Switched Off', enabled: false },
];

// s1_news is enabled, s1_off is not; s3 is a disabled source. "News 5" is a
// disabled channel and "News 9" sits only in the disabled category.
const LIBRARY = `
  INSERT INTO categories (category_id, source_id, category_name, enabled, display_order) VALUES
    ('s1_news', 's1', 'News', 1, 0), ('s1_off', 's1', 'Hidden', 0, 1), ('s2_sport', 's2', 'Sport', 1, 0),
    ('s3_news', 's3', 'News', 1, 0);
  INSERT INTO channels (stream_id, source_id, category_ids, name, alias, enabled, is_favorite, fav_order) VALUES
    ('a', 's1', '["s1_news"]', 'News 1', NULL, 1, 1, NULL),
    ('b', 's1', '["s1_news"]', 'News 2', 'Zulu News', 1, 1, 0),
    ('c', 's1', '["s1_news"]', 'News 3', NULL, 1, 0, NULL),
    ('d', 's1', '["s1_news"]', 'News 5', NULL, 0, 0, NULL),
    ('e', 's1', '["s1_off"]', 'News 9', NULL, 1, 0, NULL),
    ('f', 's2', '["s2_sport"]', 'Sport News', NULL, 1, 1, NULL),
    ('g', 's3', '["s3_news"]', 'News 7', NULL, 1, 0, NULL);
  INSERT INTO channel_categories (stream_id, source_id, category_id)
    SELECT stream_id, source_id, value FROM channels, json_each(channels.category_ids);
`;

/** A harness library with the rows above; `services` read it the way the dialogs do. */
export async function openDialogLibrary(options = {}) {
  const opened = await openAccess(options);
  opened.file.exec(LIBRARY);
  const services = { query: (sql, values) => opened.db.query(sql, values), readSources: async () => SOURCES };
  return { ...opened, services };
}

/** Sizes for jsdom: a virtual list's row 30 px high, every other element 600 px; all 400 px wide. */
export function giveElementsSize() {
  const heightOf = (element) => (element.classList?.contains('virtual-list__row') ? 30 : 600);
  HTMLElement.prototype.getBoundingClientRect = function rect() {
    const height = heightOf(this);
    return { left: 0, top: 0, x: 0, y: 0, width: 400, height, right: 400, bottom: height };
  };
  for (const name of ['offsetHeight', 'clientHeight']) {
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get() { return heightOf(this); } });
  }
  for (const name of ['offsetWidth', 'clientWidth']) {
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => 400 });
  }
}
