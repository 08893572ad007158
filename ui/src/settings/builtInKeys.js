// Application keys of outside services, supplied with the build (empty in the
// repository). Each is the default of a setting of the same name, and an empty
// setting falls back to it, so a later build's key reaches an older settings
// file. They are never shown in a pane nor written to a log.
const GIVEN = import.meta.env.KEMRA_BUILT_IN_KEYS ?? {};

const text = (value) => (typeof value === 'string' ? value.trim() : '');

export const BUILT_IN_KEYS = Object.freeze({
  openSubtitlesConsumerKey: text(GIVEN.openSubtitlesConsumerKey),
  // The Trakt secret ships inside the program, so Trakt treats the program as a public client.
  traktClientId: text(GIVEN.traktClientId),
  traktClientSecret: text(GIVEN.traktClientSecret),
  simklClientId: text(GIVEN.simklClientId),
  discordApplicationId: text(GIVEN.discordApplicationId),
});

/** The setting's value when set, else the build's key. */
export function builtInKey(settings, name) {
  return text(settings?.[name]) || BUILT_IN_KEYS[name] || '';
}
