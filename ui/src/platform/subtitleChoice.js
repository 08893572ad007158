// The subtitle track the user picked (or their wish for "none"/"cycle" as id
// null), so automatic track selection does not override them.
let choice = null;

export function setUserSubtitleChoice(next) {
  choice = next ?? null;
}

export const getUserSubtitleChoice = () => choice;

export function clearUserSubtitleChoice() {
  choice = null;
}

export function userSubtitleChoiceTrackId() {
  return typeof choice?.id === 'number' && choice.id > 0 ? choice.id : null;
}

const MAX_AUTO_SELECT_ATTEMPTS = 15;

/** Whether automatic subtitle selection should settle now or start over. */
export function decideSubtitleAutoSelect({
  intent, trackCountChanged, jellyfinWantsSubtitle, hasSubtitleTracks, anySubtitleSelected, attempts,
  autoSelectSettled,
}) {
  if (intent) return { settleSubtitleAutoSelect: true, resetSubtitleAutoSelect: false };
  const reset = (trackCountChanged && (!autoSelectSettled || attempts < MAX_AUTO_SELECT_ATTEMPTS))
    || (jellyfinWantsSubtitle && hasSubtitleTracks && !anySubtitleSelected && attempts < MAX_AUTO_SELECT_ATTEMPTS);
  return { settleSubtitleAutoSelect: false, resetSubtitleAutoSelect: Boolean(reset) };
}
