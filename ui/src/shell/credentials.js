import { invoke } from './core.js';

/** The OS credential vault. Keys are allow-listed by the native side. */
export const getCredential = (key) => invoke('plugin:credentials|get', { key });
export const setCredential = (key, value) => invoke('plugin:credentials|set', { key, value });
export const deleteCredential = (key) => invoke('plugin:credentials|delete', { key });

/** { available, state: 'available' | 'no-bus' | 'no-service' | 'locked' } */
export const credentialsAvailable = () => invoke('plugin:credentials|available');
