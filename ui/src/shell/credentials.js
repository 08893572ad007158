import { invoke } from './core.js';

// The OS credential vault. The native side lets only the program's own
// credential keys through: the settings credentials and one entry per source.

/** The stored text, or null when the vault holds nothing under that key. */
export async function getCredential(key) {
  const value = await invoke('plugin:credentials|get', { key });
  return typeof value === 'string' ? value : null;
}

export async function setCredential(key, value) {
  await invoke('plugin:credentials|set', { key, value });
}

export async function deleteCredential(key) {
  await invoke('plugin:credentials|delete', { key });
}

/** { available, state: 'available' | 'no-bus' | 'no-service' | 'locked' } */
export async function credentialsAvailable() {
  const answer = await invoke('plugin:credentials|available');
  return { available: answer?.available === true, state: answer?.state ?? 'no-service' };
}
