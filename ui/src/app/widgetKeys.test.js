import { afterEach, describe, expect, it } from 'vitest';
import { readWidgetChoices, writeWidgetChoice } from './widgetKeys.js';

afterEach(() => localStorage.clear());

describe('widget choices', () => {
  it.each([
    ['10', 10], ['5', 10], ['true', 10], ['false', null], [null, null],
  ])('recentOverlayWidget %j reads as %j', (stored, limit) => {
    if (stored !== null) localStorage.setItem('recentOverlayWidget', stored);
    expect(readWidgetChoices().recentLimit).toBe(limit);
  });

  it('reads the sports overlay mode and defaults the visualiser and picture-in-picture ratio', () => {
    localStorage.setItem('sportsOverlayWidget', 'persistent');
    expect(readWidgetChoices()).toMatchObject({ sportsOverlay: 'persistent', visualizerMode: 'spectrum', pipAspectRatio: 'fit' });
    localStorage.setItem('sportsOverlayWidget', 'sometimes');
    expect(readWidgetChoices().sportsOverlay).toBeNull();
  });

  it('removes the custom group key with the last group', () => {
    writeWidgetChoice('customGroupIds', ['g1', 'g2']);
    expect(readWidgetChoices().customGroupIds).toEqual(['g1', 'g2']);
    writeWidgetChoice('customGroupIds', []);
    expect(localStorage.getItem('customGroupWidgetIds')).toBeNull();
  });

  it('keeps the chosen visualiser mode', () => {
    writeWidgetChoice('visualizerMode', 'wave');
    expect(localStorage.getItem('kemra_audio_visualizer_mode')).toBe('wave');
    expect(readWidgetChoices().visualizerMode).toBe('wave');
  });
});
