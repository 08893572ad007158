import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import MultiviewLayer from './MultiviewLayer.jsx';
import LayoutPicker from './LayoutPicker.jsx';

const slots = [2, 3, 4].map((id) => ({ id, channelName: null, channelUrl: null, sourceName: null, active: false }));
const ids = (container) => [...container.querySelectorAll('[id^="multiview-slot-container-"]')].map((node) => Number(node.id.slice(-1)));

describe('the multiview layer', () => {
  it.each([
    ['main', null, []],
    ['pip', '.layout-pip-cells', [2]],
    ['sbs', '.layout-sbs-cells', [2]],
    ['bigbottom', '.layout-bigbottom-cells', [2, 3, 4]],
    ['2x2', '.layout-2x2-cells', [2, 3, 4]],
  ])('draws layout %s with its viewer placeholders', (layout, selector, expected) => {
    const { container } = render(<MultiviewLayer layout={layout} slots={slots} engineMode="mpv_canvas" />);
    expect(ids(container)).toEqual(expected);
    if (selector) expect(container.querySelector(selector).dataset.engine).toBe('mpv_canvas');
    expect(Boolean(container.querySelector('.layout-mpv-placeholder'))).toBe(['sbs', 'bigbottom', '2x2'].includes(layout));
  });

  it('hides its layout while another view is open', () => {
    const { container } = render(<MultiviewLayer layout="2x2" slots={slots} activeView="dvr" />);
    expect(container.querySelector('.layout-2x2-cells').hidden).toBe(true);
  });

  it.each([
    ['an empty viewer returns to the main view', false, [[2]], [['main']]],
    ['a playing viewer only stops', true, [[2]], []],
  ])('closing the floating viewer: %s', (_name, active, stops, switches) => {
    const onStop = vi.fn();
    const onSwitchLayout = vi.fn();
    const shown = slots.map((slot) => (slot.id === 2 ? { ...slot, active, channelUrl: active ? 'u' : null } : slot));
    render(<MultiviewLayer layout="pip" slots={shown} onStop={onStop} onSwitchLayout={onSwitchLayout} />);
    fireEvent.click(screen.getByTitle('Close and return to Main View'));
    expect(onStop.mock.calls).toEqual(stops);
    expect(onSwitchLayout.mock.calls).toEqual(switches);
  });
});

describe('the layout picker', () => {
  it('lists the engines and layouts, marks the current one and closes on a choice', () => {
    const onSelect = vi.fn();
    const onEngineChange = vi.fn();
    const { container } = render(<LayoutPicker currentLayout="sbs" onSelect={onSelect} engineMode="hls" onEngineChange={onEngineChange} />);
    fireEvent.click(screen.getByTitle('Layout: Side by Side'));
    const labels = [...container.querySelectorAll('.mv-layout-label')].map((node) => node.textContent);
    expect(labels).toEqual(['Main View', 'Picture in Picture', 'Side by Side', 'Big + Bottom Bar', '2×2 Grid']);
    expect(container.querySelector('.mv-layout-option.is-current .mv-layout-label').textContent).toBe('Side by Side');
    fireEvent.click(screen.getByTitle('libmpv player — supports overlays'));
    expect(onEngineChange).toHaveBeenCalledWith('mpv_canvas');
    fireEvent.click(screen.getByText('2×2 Grid'));
    expect(onSelect).toHaveBeenCalledWith('2x2');
    expect(container.querySelector('.mv-layout-dropdown')).toBeNull();
  });
});
