// The order the favourites manager opens with.

const hasOrder = (value) => value !== null && value !== undefined && value !== '' && Number.isFinite(Number(value));

// Channels with a stored position first, ascending; then by name.
function byFavOrderThenName(a, b) {
  const x = hasOrder(a.fav_order);
  const y = hasOrder(b.fav_order);
  if (x && y && Number(a.fav_order) !== Number(b.fav_order)) return Number(a.fav_order) - Number(b.fav_order);
  if (x !== y) return x ? -1 : 1;
  return String(a.name ?? '').localeCompare(String(b.name ?? ''));
}

/**
 * The favourite channel rows in shown order: the ids of `storedOrder` that are
 * still favourites first, in that order; every other favourite after them by
 * `fav_order`, then name. Ids in `storedOrder` that are no favourite (any more)
 * are passed over.
 */
export function orderFavorites(channels, storedOrder = []) {
  const byId = new Map(channels.map((channel) => [String(channel.stream_id), channel]));
  const first = [];
  const placed = new Set();
  for (const id of storedOrder ?? []) {
    const channel = byId.get(String(id));
    if (!channel || placed.has(String(id))) continue;
    placed.add(String(id));
    first.push(channel);
  }
  const rest = channels.filter((channel) => !placed.has(String(channel.stream_id))).sort(byFavOrderThenName);
  return [...first, ...rest];
}
