// The A-Z order of the channel managers: the name the user sees (alias, else
// the provider's name), numbers compared as numbers, case and accents ignored.

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** The name a channel row is shown under. */
export const shownName = (channel) => String(channel?.alias || channel?.name || '').trim();

/** A sorted copy of the channel rows; rows with equal names keep their order. */
export function sortChannelsAZ(channels) {
  return [...channels].sort((a, b) => collator.compare(shownName(a), shownName(b)));
}
