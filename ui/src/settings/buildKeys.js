/* global __KEMRA_BUILD_KEYS__ */
// The application credentials this build was made with (empty when none were
// given): the defaults of their settings.
const given = typeof __KEMRA_BUILD_KEYS__ === 'object' && __KEMRA_BUILD_KEYS__ !== null ? __KEMRA_BUILD_KEYS__ : {};
const text = (value) => (typeof value === 'string' ? value.trim() : '');

export const BUILD_KEYS = Object.freeze({
  traktClientId: text(given.traktClientId),
  traktClientSecret: text(given.traktClientSecret),
  simklClientId: text(given.simklClientId),
});
