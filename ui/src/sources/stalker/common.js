// Values shared by the Stalker client's live, catalogue and search calls.

export const CENSORED_KEYS = Object.freeze({ include_censored: '1', censored: '1' });

// Far beyond any real catalogue (14 items a page); stops a portal that never
// ends its pages.
export const PAGE_LIMIT = 10_000;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
