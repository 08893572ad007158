// The catalogue choices of one home page: which Trakt rows show, in which
// order, and where. Pure functions over the settings' four fields.
import { CATALOGUE_KEYS } from './catalogs.js';

export const PAGE_FIELDS = Object.freeze({
  stremio: Object.freeze({
    enabled: 'traktCatalogsEnabled', order: 'traktCatalogOrder', beforeAddon: 'traktCatalogsBeforeAddon', lists: 'traktEnabledLists',
  }),
  nuvio: Object.freeze({
    enabled: 'traktNuvioCatalogsEnabled', order: 'traktNuvioCatalogOrder', beforeAddon: 'traktNuvioCatalogsBeforeAddon',
    lists: 'traktNuvioEnabledLists',
  }),
});

export const listKey = (slug) => `list-${slug}`;

/** The page's choices out of the settings. */
export function readChoices(settings, page) {
  const fields = PAGE_FIELDS[page];
  const enabled = settings?.[fields.enabled];
  return {
    enabled: enabled && typeof enabled === 'object' && !Array.isArray(enabled) ? enabled : {},
    order: Array.isArray(settings?.[fields.order]) ? settings[fields.order] : [],
    beforeAddon: settings?.[fields.beforeAddon] === true,
    lists: Array.isArray(settings?.[fields.lists]) ? settings[fields.lists] : [],
  };
}

/** The choices as the Trakt setter takes them. */
export function choiceFields(choices, page) {
  const fields = PAGE_FIELDS[page];
  return {
    [fields.enabled]: choices.enabled,
    [fields.order]: choices.order,
    [fields.beforeAddon]: choices.beforeAddon,
    [fields.lists]: choices.lists,
  };
}

/**
 * Every row (the catalogue types, then the custom lists known: enabled ones
 * and loaded ones), split into the enabled rows in the saved order (rows
 * missing from it after, in table order) and the disabled rest.
 */
export function arrangeRows(choices, loadedLists = []) {
  const lists = [...choices.lists];
  for (const list of loadedLists) {
    if (!lists.some((known) => known.id === list.id)) lists.push(list);
  }
  const rows = [
    ...CATALOGUE_KEYS.map((key) => ({ key, kind: 'catalog' })),
    ...lists.map((list) => ({ key: listKey(list.id), kind: 'list', list })),
  ];
  const isOn = (row) => (row.kind === 'catalog'
    ? choices.enabled[row.key] === true
    : choices.lists.some((list) => list.id === row.list.id));
  const on = rows.filter(isOn);
  const rank = (row) => {
    const at = choices.order.indexOf(row.key);
    return at === -1 ? choices.order.length + rows.indexOf(row) : at;
  };
  on.sort((a, b) => rank(a) - rank(b));
  return { enabled: on, disabled: rows.filter((row) => !isOn(row)) };
}

/** Turns one row on or off; the order keeps a disabled row's key, so it comes back in its place. */
export function toggleRow(choices, row, on) {
  const next = { ...choices, enabled: { ...choices.enabled }, order: [...choices.order], lists: [...choices.lists] };
  if (row.kind === 'catalog') {
    if (on) next.enabled[row.key] = true;
    else delete next.enabled[row.key];
  } else if (on) {
    if (!next.lists.some((list) => list.id === row.list.id)) next.lists.push({ id: row.list.id, name: row.list.name });
  } else {
    next.lists = next.lists.filter((list) => list.id !== row.list.id);
  }
  if (on && !next.order.includes(row.key)) next.order.push(row.key);
  return next;
}

/** The order after the enabled rows were rearranged: theirs first, the other saved keys after. */
export function reorder(choices, enabledKeys) {
  const rest = choices.order.filter((key) => !enabledKeys.includes(key));
  return { ...choices, order: [...enabledKeys, ...rest] };
}
