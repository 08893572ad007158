// The library access functions for code on the page's start-up path: the
// module loads with the first call instead of with the page.
export const loadLibraryAccess = () => import('./index.js').then((module) => module.libraryAccess);

/** Functions of the given names that call the library access function of that name. */
export const lazyLibraryAccess = (names) => Object.fromEntries(
  names.map((name) => [name, async (...args) => (await loadLibraryAccess())[name](...args)]),
);
