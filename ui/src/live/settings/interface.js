// The interface generation (`modernUiEnabled`): false or "v1" is the classic
// interface, "v3" the current one; "v2" is neither.
export const isClassicInterface = (design) => design === false || design === 'v1';
export const isCurrentInterface = (design) => design === 'v3';
