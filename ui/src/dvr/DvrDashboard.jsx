import { useMemo, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { listen as shellListen } from '../shell/event.js';
import { libraryAccess } from '../library/access/index.js';
import { useEpgClockFormat } from '../uiState/uiStore.js';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import MessageDialog from '../kit/MessageDialog.jsx';
import { dateTimeFormatter } from './formats.js';
import { useDvrData } from './useDvrData.js';
import ScheduledTab from './scheduled/ScheduledTab.jsx';
import EditScheduleDialog from './scheduled/EditScheduleDialog.jsx';
import { RecordingsTab } from './recordings/RecordingsTab.jsx';
import { DvrSettingsForm } from './settings/DvrSettingsForm.jsx';
import { DownloadsTab } from './downloads/DownloadsTab.jsx';
import { useDownloadsStore } from '../downloads/index.js';
import './dvr.css';

const countBadge = (count) => (count > 0 ? { count, dim: false } : null);

/**
 * The dashboard's tabs in order: the label, the count badge of the top bar
 * and the content. `view` carries the dashboard's lists and callbacks.
 */
const TABS = [
  {
    id: 'scheduled',
    labelKey: 'dvr:scheduled',
    badge: (view) => countBadge(view.schedules.filter((schedule) => schedule.status === 'scheduled').length),
    render: (view) => (
      <ScheduledTab
        schedules={view.schedules}
        active={view.active}
        nowSeconds={Date.now() / 1000}
        formatWhen={view.formatWhen}
        onPlay={view.onPlay}
        onEdit={view.onEdit}
        onCancel={view.onCancel}
      />
    ),
  },
  {
    id: 'recordings',
    labelKey: 'dvr:recordings',
    badge: (view) => countBadge(view.recordings.length),
    render: (view) => <RecordingsTab recordings={view.recordings} onPlay={view.onPlay} reload={view.reload} />,
  },
  {
    id: 'downloads',
    labelKey: 'dvr:downloads',
    // Running downloads when any, else every download in the list, dimmed.
    badge: (view) => {
      const running = view.downloads.filter((entry) => entry.status === 'downloading').length;
      if (running > 0) return { count: running, dim: false };
      return view.downloads.length > 0 ? { count: view.downloads.length, dim: true } : null;
    },
    render: (view) => <DownloadsTab downloads={view.downloads} actions={view.downloadActions} onPlay={view.onPlay} />,
  },
  {
    id: 'settings',
    labelKey: 'dvr:settingsTab',
    badge: () => null,
    render: () => <DvrSettingsForm />,
  },
];

function TopBar({ tab, onTab, view, recordingCount }) {
  const { t } = useTranslation('dvr');
  return (
    <header className="dvr-top-bar">
      <span className="dvr-brand">{t('dashboard.brand')}</span>
      <nav className="dvr-tabs" role="tablist" aria-label={t('dashboard.tabs')}>
        {TABS.map((entry) => {
          const badge = entry.badge(view);
          return (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={entry.id === tab}
              className={`dvr-tab${entry.id === tab ? ' active' : ''}`}
              data-tab={entry.id}
              onClick={() => onTab(entry.id)}
            >
              <span>{t(entry.labelKey)}</span>
              {badge && <span className={`dvr-tab-badge${badge.dim ? ' dim' : ''}`}>{badge.count}</span>}
            </button>
          );
        })}
      </nav>
      {recordingCount > 0 && (
        <span className="dvr-active-count" role="status">
          <span className="dvr-active-dot" aria-hidden="true" />
          {t('dashboard.activeCount', { count: recordingCount })}
        </span>
      )}
    </header>
  );
}

/**
 * The DVR view: waiting and running schedules, finished recordings and the DVR
 * settings. `onPlay` takes a recording-like record and plays it (the host
 * hides this view meanwhile). The host's close callback is accepted and left
 * unused: the title bar and Back close the view. `access` (the library's
 * access functions), `listen` (native events) and `downloadsStore` (the
 * downloads list with its actions) are the page's own unless a test gives its
 * fakes.
 */
export default function DvrDashboard({ onPlay, access = libraryAccess, listen = shellListen, downloadsStore = useDownloadsStore }) {
  const { t, i18n } = useTranslation(['dvr', 'common']);
  const clockFormat = useEpgClockFormat();
  const data = useDvrData({ access, listen });
  const { load } = data;
  const [tab, setTab] = useState('scheduled');
  const [editing, setEditing] = useState(null);
  const [cancelling, setCancelling] = useState(null);
  const [errorKey, setErrorKey] = useState(null);
  const downloads = downloadsStore((state) => state.downloads);
  const language = i18n.language || i18n.resolvedLanguage || 'en';
  const formatWhen = useMemo(() => dateTimeFormatter(language, clockFormat), [language, clockFormat]);

  const confirmCancel = async () => {
    const { id } = cancelling;
    setCancelling(null);
    try {
      await access.cancelRecording(id);
    } catch {
      setErrorKey('dvr:failedToCancelRecording');
      return;
    }
    load();
  };

  const saveEdit = async ({ startPaddingSec, endPaddingSec, recurrence }) => {
    try {
      await access.updateScheduleSettings(editing.id, startPaddingSec, endPaddingSec, recurrence);
    } catch {
      setErrorKey('dvr:failedToUpdateSchedule');
      return;
    }
    load({ quiet: true });
    setEditing(null);
  };

  const view = {
    schedules: data.schedules,
    recordings: data.recordings,
    active: data.active,
    formatWhen,
    onPlay,
    onEdit: setEditing,
    onCancel: setCancelling,
    reload: load,
    downloads,
    downloadActions: downloadsStore.getState(),
  };
  const current = TABS.find((entry) => entry.id === tab) ?? TABS[0];
  const recordingCount = data.schedules.filter((schedule) => schedule.status === 'recording').length;

  return (
    <div className="dvr-dashboard">
      <TopBar tab={current.id} onTab={setTab} view={view} recordingCount={recordingCount} />
      <div className="dvr-content">
        {data.loading ? (
          <div className="dvr-loading" role="status">
            <span className="spinner" aria-hidden="true" />
            <span>{t('common:loading')}</span>
          </div>
        ) : (
          <div key={`${current.id}-${data.generation}`} className="dvr-tab-panel" role="tabpanel">
            {current.render(view)}
          </div>
        )}
      </div>
      {editing && (
        <EditScheduleDialog
          schedule={editing}
          formatWhen={formatWhen}
          onSave={saveEdit}
          onClose={() => setEditing(null)}
          blocked={errorKey !== null}
        />
      )}
      {cancelling && createPortal(
        <ConfirmDialog
          title={t('cancelRecording')}
          message={t('cancelRecordingConfirm')}
          confirmLabel={t('cancelRecording')}
          cancelLabel={t('common:keep')}
          onConfirm={confirmCancel}
          onCancel={() => setCancelling(null)}
        />,
        document.body,
      )}
      {errorKey && createPortal(
        <MessageDialog
          title={t('common:contextMenu.error')}
          message={t(errorKey)}
          buttonLabel={t('dashboard.ok')}
          tone="error"
          onClose={() => setErrorKey(null)}
        />,
        document.body,
      )}
    </div>
  );
}
