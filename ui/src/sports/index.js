// The sports data feature: the service client, its records and loaders.
export * from './client/index.js';
