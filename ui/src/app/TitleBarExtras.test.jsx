import { afterEach, describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { appSeams, provideAppSeams } from './seams.js';
import TitleBarExtras from './TitleBarExtras.jsx';

const original = { useRecordingStatus: appSeams.useRecordingStatus, CastButton: appSeams.CastButton };
afterEach(() => provideAppSeams(original));

describe('the title bar extras', () => {
  it('show nothing until their features are provided', () => {
    const { container } = render(<TitleBarExtras hiddenTabs={[]} />);
    expect(container.innerHTML).toBe('');
  });

  it.each([
    [[], true],
    [['cast'], false],
  ])('with hidden tabs %j the cast button shows: %s', (hiddenTabs, shown) => {
    provideAppSeams({
      useRecordingStatus: (interval) => ({ isRecording: interval === 5000 }),
      CastButton: ({ castEnabled }) => <button type="button">{castEnabled ? 'cast on' : 'cast off'}</button>,
    });
    render(<TitleBarExtras hiddenTabs={hiddenTabs} castEnabled />);
    expect(screen.getByRole('status').textContent).toBe('REC');
    expect(screen.queryByText('cast on') !== null).toBe(shown);
  });
});
