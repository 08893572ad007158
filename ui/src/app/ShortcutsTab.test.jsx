import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { handleKeyDown } from '../controllers/keyboard.js';
import ShortcutsTab from './ShortcutsTab.jsx';

const keyButton = (action) => document.querySelector(`[data-action="${action}"]`);

describe('the shortcuts tab', () => {
  it('rebinds by key or side mouse button, ignoring modifiers and taking the press from other handlers', () => {
    const onChange = vi.fn();
    const elsewhere = vi.fn();
    window.addEventListener('keydown', elsewhere);
    render(<ShortcutsTab shortcuts={{ toggleMute: 'n' }} onChange={onChange} />);
    expect(keyButton('toggleMute').textContent).toBe('N');
    expect(keyButton('togglePlay').textContent).toBe('Space');
    expect(keyButton('toggleStrem').previousSibling.textContent).toBe('Toggle Stremio');
    fireEvent.click(keyButton('togglePlay'));
    expect(keyButton('togglePlay').textContent).toBe('Press a key or mouse button...');
    act(() => { fireEvent.keyDown(window, { key: 'Shift' }); });
    act(() => { fireEvent.keyDown(window, { key: 'p' }); });
    expect(onChange).toHaveBeenLastCalledWith({ toggleMute: 'n', togglePlay: 'p' });
    expect(elsewhere).not.toHaveBeenCalled();
    fireEvent.click(keyButton('channelUp'));
    act(() => { fireEvent.mouseDown(window, { button: 4 }); });
    expect(onChange).toHaveBeenLastCalledWith({ toggleMute: 'n', channelUp: 'MouseForward' });
    window.removeEventListener('keydown', elsewhere);
  });

  it('cancels on Escape except while rebinding Close', () => {
    const onChange = vi.fn();
    render(<ShortcutsTab shortcuts={{}} onChange={onChange} />);
    fireEvent.click(keyButton('toggleMute'));
    act(() => { fireEvent.keyDown(window, { key: 'Escape' }); });
    expect(onChange).not.toHaveBeenCalled();
    expect(keyButton('toggleMute').textContent).toBe('M');
    fireEvent.click(keyButton('close'));
    act(() => { fireEvent.keyDown(window, { key: 'Escape' }); });
    expect(onChange).toHaveBeenCalledWith({ close: 'Escape' });
  });

  it('resets every shortcut after the question', () => {
    const onChange = vi.fn();
    render(<ShortcutsTab shortcuts={{ togglePlay: 'p' }} onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    expect(screen.getByRole('alertdialog').textContent).toContain('Are you sure you want to reset all keyboard shortcuts');
    fireEvent.click(screen.getAllByRole('button', { name: 'Reset to Defaults' }).at(-1));
    expect(onChange).toHaveBeenCalledWith({});
  });

  it('takes mapped keys from the keyboard controller while listening, and gives them back after', () => {
    useSettingsStore.setState({ keyboardControllerEnabled: true, controllerBackgroundListening: true });
    window.addEventListener('keydown', handleKeyDown, true);
    const onChange = vi.fn();
    try {
      render(<ShortcutsTab shortcuts={{}} onChange={onChange} />);
      fireEvent.click(keyButton('channelUp'));
      act(() => { fireEvent.keyDown(window, { key: 'ArrowUp', code: 'ArrowUp' }); });
      expect(onChange).toHaveBeenLastCalledWith({ channelUp: 'ArrowUp' });
      fireEvent.click(keyButton('toggleGuide'));
      act(() => { fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' }); });
      expect(keyButton('toggleGuide').textContent).toBe('G');
      fireEvent.click(keyButton('close'));
      act(() => { fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' }); });
      expect(onChange).toHaveBeenLastCalledWith({ close: 'Escape' });
      expect(onChange).toHaveBeenCalledTimes(2);
      // Not listening: the controller has the key again.
      const later = new KeyboardEvent('keydown', { key: 'ArrowUp', code: 'ArrowUp', cancelable: true });
      act(() => { window.dispatchEvent(later); });
      expect(later.defaultPrevented).toBe(true);
    } finally {
      window.removeEventListener('keydown', handleKeyDown, true);
      useSettingsStore.setState({ keyboardControllerEnabled: false, controllerBackgroundListening: false });
    }
  });
});
