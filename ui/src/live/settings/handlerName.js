/** The change handler a setting comes with: `on` + the key with a capital + `Change`. */
export const handlerName = (key) => `on${key.charAt(0).toUpperCase()}${key.slice(1)}Change`;
