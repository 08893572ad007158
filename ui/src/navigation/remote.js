// The phone remote's messages, and the text fields a phone can type into.
import { invoke } from '../shell/core.js';
import { dispatchControllerAction, spatialNavigate } from './spatial.js';
import { lastNavFromPhone, navState, setLastNavSource } from './state.js';

const text = (value) => (typeof value === 'string' ? value : '');
const emit = (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail }));

/** Routes one "remote://cmd" message. */
export function routeRemoteCommand(message) {
  if (!message || typeof message !== 'object') return;
  const { action } = message;
  if (typeof action !== 'string' || action === '') return;
  setLastNavSource('remote');
  if (action === 'nav' && message.key) spatialNavigate(message.key);
  else if (action === 'openView' && message.view) emit('kemra:navigate-view', { view: message.view });
  else if (action === 'searchQuery') emit('kemra:remote-search-query', { query: text(message.query), commit: message.commit === true });
  else if (action === 'textInput') {
    emit('kemra:remote-text-input', {
      fieldId: text(message.fieldId), text: text(message.text), commit: message.commit === true, cancel: message.cancel === true,
    });
  } else dispatchControllerAction(action);
}

/** Registers a field a phone can type into; answers its removal (which removes only this record). */
export function registerRemoteTextField(field) {
  navState.remoteTextFields.set(field.id, field);
  return () => {
    if (navState.remoteTextFields.get(field.id) === field) navState.remoteTextFields.delete(field.id);
  };
}

export const getRemoteTextField = (id) => navState.remoteTextFields.get(id) ?? null;

/**
 * A registered field clicked in TV mode asks the phone for its text when the
 * phone drove the last move; answers false when the page's own text entry should open.
 */
export function requestRemoteText(fieldId) {
  const field = getRemoteTextField(fieldId);
  if (!field || !lastNavFromPhone()) return false;
  const message = { type: 'requestText', fieldId, value: String(field.getValue?.() ?? ''), label: field.label || 'Search' };
  invoke('remote_ws_broadcast', { payload: JSON.stringify(message) }).catch(() => {});
  return true;
}
