import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../i18n/index.js';
import Changelog from './Changelog.jsx';
import { renderReleaseNotes } from './releaseNotes.jsx';
import UpdateDialog from './UpdateDialog.jsx';
import WhatsNewDialog from './WhatsNewDialog.jsx';

const flush = () => act(async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); });

function deferredUpdate() {
  const steps = {};
  const update = {
    currentVersion: '1.0.0',
    version: '1.1.0',
    body: '',
    download: vi.fn((onEvent) => new Promise((resolve, reject) => { Object.assign(steps, { onEvent, resolve, reject }); })),
    install: vi.fn(async () => {}),
  };
  return { update, steps };
}

const renderDialog = (update, more = {}) => {
  const onClose = vi.fn();
  const restart = vi.fn(async () => {});
  render(<UpdateDialog isOpen onClose={onClose} updater={{ check: async () => update }} readVersion={async () => '1.0.0'} restart={restart} {...more} />);
  return { onClose, restart };
};

describe('release notes', () => {
  it('renders a level-2 heading and a bullet with a bold word, all as text', () => {
    const { container } = render(<div>{renderReleaseNotes('## New\r\n- A **fast** player\n\n<img src=x onerror=alert(1)>\n* __two__')}</div>);
    expect(container.querySelector('h2').textContent).toBe('New');
    expect(container.querySelectorAll('ul')).toHaveLength(2);
    expect(container.querySelector('li strong').textContent).toBe('fast');
    expect(container.querySelector('li').textContent).toBe('A fast player');
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('p').textContent).toBe('<img src=x onerror=alert(1)>');
    expect(container.querySelectorAll('ul')[1].querySelector('strong').textContent).toBe('two');
  });

  it('keeps raw HTML out of the changelog and leaves only web links clickable', () => {
    const { container } = render(<Changelog text={'# Log\n\n<script>bad()</script><b>raw</b>\n\n[site](https://example.test) [run](javascript:alert(1))'} />);
    expect(container.querySelector('script, b')).toBeNull();
    const links = [...container.querySelectorAll('a')];
    expect(links.map((link) => link.getAttribute('href'))).toEqual(['https://example.test', null]);
  });
});

describe('update dialog', () => {
  it('stays at 0 % without a total length until "Finished", then installs and restarts', async () => {
    const { update, steps } = deferredUpdate();
    const { restart } = renderDialog(update);
    await flush();
    expect(screen.getByText('v1.1.0')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    await flush();
    act(() => {
      steps.onEvent({ event: 'Started', data: {} });
      steps.onEvent({ event: 'Progress', data: { chunkLength: 500 } });
    });
    expect(screen.getByText('0% downloaded')).toBeTruthy();
    act(() => steps.onEvent({ event: 'Finished' }));
    expect(screen.getByText('100% downloaded')).toBeTruthy();
    expect(update.install).not.toHaveBeenCalled();
    await act(async () => { steps.resolve(); });
    await flush();
    expect(update.install).toHaveBeenCalledTimes(1);
    expect(restart).toHaveBeenCalledTimes(1);
  });

  it('counts percent with a known total, offers no way out while downloading and never installs a failed download', async () => {
    const { update, steps } = deferredUpdate();
    const { onClose, restart } = renderDialog(update);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    await flush();
    act(() => {
      steps.onEvent({ event: 'Started', data: { contentLength: 2000 } });
      steps.onEvent({ event: 'Progress', data: { chunkLength: 500 } });
    });
    expect(screen.getByText('25% downloaded')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Later' })).toBeNull();
    fireEvent.mouseDown(document.querySelector('.update-modal-overlay'));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    await act(async () => { steps.reject(new Error('bad signature')); });
    await flush();
    expect(update.install).not.toHaveBeenCalled();
    expect(restart).not.toHaveBeenCalled();
    expect(screen.getByText('Failed to download or install the update. Please try again later.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('says where the verified update waits when the program cannot replace its own files', async () => {
    const { update, steps } = deferredUpdate();
    update.install = vi.fn(async () => ({ installed: false, path: '/home/u/.cache/com.kemra.app/updates/kemra-1' }));
    const openFolder = vi.fn(async () => {});
    const { onClose, restart } = renderDialog(update, { openFolder });
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    await flush();
    await act(async () => { steps.resolve(); });
    await flush();
    expect(restart).not.toHaveBeenCalled();
    expect(screen.getByText('Update Downloaded')).toBeTruthy();
    expect(screen.getByText('Kemra cannot replace its files in the folder it runs from. The verified update is here:')).toBeTruthy();
    expect(screen.getByText('/home/u/.cache/com.kemra.app/updates/kemra-1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open Folder' }));
    await flush();
    expect(openFolder).toHaveBeenCalledWith('/home/u/.cache/com.kemra.app/updates');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no update', async () => null, ['Up to Date', 'Current version: v1.0.0']],
    ['a failed check', async () => { throw new Error('offline'); }, ['Update Error', 'Failed to check for updates. Please try again later.']],
  ])('shows %s', async (_, check, texts) => {
    renderDialog(null, { updater: { check } });
    await flush();
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("what's new", () => {
  it('shows the version and the changelog and closes on Escape', async () => {
    const onClose = vi.fn();
    render(<WhatsNewDialog isOpen version="1.2.0" onClose={onClose} changelog={'# Changelog\n\n## v1.2.0\n- **Bar** - new'} />);
    expect(screen.getByText('v1.2.0', { selector: '.whats-new-version' })).toBeTruthy();
    expect(await screen.findByRole('heading', { level: 2, name: 'v1.2.0' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
