// Keyboard keys bound as controller buttons.
import { dispatchControllerAction } from '../navigation/index.js';
import {
  chordActionFor, controllerSettings, controllerState, inputAllowed, notifyButtonObserved, performControllerAction,
  resolveButtonAction, trackChordModifier,
} from './pipeline.js';

const ARROWS = { ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→' };
const NAMED = { Enter: 'Enter', NumpadEnter: 'Enter', Escape: 'Esc', Backspace: 'Backspace', Space: 'Space', Tab: 'Tab' };
const MODIFIERS = { Control: 'Ctrl', Shift: 'Shift', Alt: 'Alt', Meta: 'Win' };
const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);
const TYPING_KEYS = new Set(['Enter', 'Backspace', 'Delete', 'Tab', 'Home', 'End']);

/** A short label of a key code for the settings screen. */
export function keyLabel(code) {
  const text = String(code ?? '');
  if (ARROWS[text]) return ARROWS[text];
  if (NAMED[text]) return NAMED[text];
  const bare = text.replace(/(Left|Right)$/, '');
  if (MODIFIERS[bare]) return MODIFIERS[bare];
  let found = /^Key([A-Z])$/.exec(bare);
  if (found) return found[1];
  found = /^Digit([0-9])$/.exec(bare);
  if (found) return found[1];
  found = /^Numpad([0-9])$/.exec(bare);
  if (found) return `Num ${found[1]}`;
  if (/^F([1-9]|1[0-2])$/.test(bare)) return bare;
  if (bare.startsWith('Media')) return bare.slice('Media'.length);
  return text;
}

const usableCode = (event) => (event.code && event.code !== 'Unidentified' ? event.code : null);

export function keyIdOf(event) {
  if (MODIFIER_KEYS.has(event.key)) return event.key;
  return usableCode(event) ?? event.key;
}

function buttonFor(event, mappings) {
  for (const id of [keyIdOf(event), usableCode(event), event.key]) {
    if (id && typeof mappings?.[id] === 'string' && mappings[id] !== '') return mappings[id];
  }
  return null;
}

function isTextTarget(target) {
  if (!target || target.nodeType !== 1) return false;
  if (target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
  if (target.tagName !== 'INPUT') return false;
  return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file', 'image'].includes(target.type);
}

// In a text field typing wins: characters and editing keys stay with the field.
const keepsTyping = (event) => isTextTarget(event.target)
  && (event.isComposing || event.key?.length === 1 || TYPING_KEYS.has(event.key));

export function handleKeyDown(event) {
  if (controllerState.keyboardSuspended) return;
  const settings = controllerSettings();
  const button = buttonFor(event, settings.keyboardControllerMappings);
  if (!button || !settings.keyboardControllerEnabled || !inputAllowed(settings)) return;
  if (keepsTyping(event)) return;
  event.stopImmediatePropagation();
  event.preventDefault();
  if (event.repeat) {
    const chord = chordActionFor(button, settings.controllerChords);
    if (chord) performControllerAction(chord);
    else dispatchControllerAction(settings.controllerMappings?.[button] ?? button);
    return;
  }
  notifyButtonObserved(button, `${keyLabel(event.code)} → ${button}`, 'Keyboard');
  trackChordModifier(button, true);
  performControllerAction(resolveButtonAction(button, settings));
}

export function handleKeyUp(event) {
  if (controllerState.keyboardSuspended) return;
  const button = buttonFor(event, controllerSettings().keyboardControllerMappings);
  if (button) trackChordModifier(button, false);
}
