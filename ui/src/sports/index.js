// The sports data feature: the service client, its records and loaders.
export * from './client/index.js';
export * from './records/index.js';
export * from './settings/index.js';
export * from './live/index.js';
