// The group list's sort: the chosen mode and direction, kept between openings.
export const SORT_STORAGE_KEY = 'kemra_failover_group_sort';

// Each mode's direction when it is chosen anew.
export const SORT_MODES = Object.freeze({ name: 'asc', created: 'desc', channels: 'desc' });
export const DEFAULT_SORT = Object.freeze({ mode: 'name', dir: 'asc' });

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function isSort(value) {
  return Boolean(value) && Object.hasOwn(SORT_MODES, value.mode) && (value.dir === 'asc' || value.dir === 'desc');
}

/** The stored sort, or name ascending when nothing usable is stored. */
export function readSortPreference(storage = globalThis.localStorage) {
  try {
    const stored = JSON.parse(storage?.getItem(SORT_STORAGE_KEY) ?? 'null');
    return isSort(stored) ? { mode: stored.mode, dir: stored.dir } : { ...DEFAULT_SORT };
  } catch {
    return { ...DEFAULT_SORT };
  }
}

export function saveSortPreference(sort, storage = globalThis.localStorage) {
  try {
    storage?.setItem(SORT_STORAGE_KEY, JSON.stringify({ mode: sort.mode, dir: sort.dir }));
  } catch { /* a full or missing storage only loses the preference */ }
}

/** The sort after choosing a chip: the active one flips, another starts at its own direction. */
export function chooseSort(current, mode) {
  if (current.mode === mode) return { mode, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { mode, dir: SORT_MODES[mode] ?? 'asc' };
}

const number = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);
const byName = (a, b) => collator.compare(String(a.name ?? ''), String(b.name ?? ''));
const VALUE_OF = {
  created: (group) => number(group.created_at),
  channels: (group) => number(group.memberCount),
};

/** The groups in the chosen order; equal values fall back to the name, always ascending. */
export function sortGroups(groups, { mode, dir }) {
  const sign = dir === 'desc' ? -1 : 1;
  const valueOf = VALUE_OF[mode];
  return [...groups].sort((a, b) => {
    const first = valueOf ? valueOf(a) - valueOf(b) : byName(a, b);
    return first !== 0 ? sign * first : byName(a, b);
  });
}

/**
 * Whether a group matches the search: its own name, or the name of one of the
 * members already loaded for it (groups never expanded match by name only).
 */
export function groupMatches(group, text, loadedMembers) {
  const needle = String(text ?? '').trim().toLocaleLowerCase();
  if (!needle) return true;
  const has = (value) => String(value ?? '').toLocaleLowerCase().includes(needle);
  return has(group.name) || (loadedMembers ?? []).some((member) => has(member.name));
}
