// The local store, scan and matching functions the screen calls, by the
// names its services use (see services.js).
export const featureServices = Object.freeze({});
