import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isRecurring } from './recurrence.js';
import { RecordingCard, ScheduledCard } from './ScheduleCards.jsx';

// The filter bar's choices: which schedules each keeps.
const FILTERS = [
  { id: 'all', labelKey: 'dvr:dashboard.filterAll', keeps: () => true },
  { id: 'once', labelKey: 'dvr:dashboard.filterOneTime', keeps: (schedule) => !isRecurring(schedule.recurrence) },
  { id: 'recurring', labelKey: 'dvr:dashboard.filterRecurring', keeps: (schedule) => isRecurring(schedule.recurrence) },
];

/**
 * The waiting and running schedules, filtered by how they repeat: the running
 * ones first, each with the recorder's progress (`active`, the running
 * recordings by schedule id), then the waiting ones.
 */
export default function ScheduledTab({ schedules, active, nowSeconds, formatWhen, onPlay, onEdit, onCancel }) {
  const { t } = useTranslation('dvr');
  const [filter, setFilter] = useState('all');

  if (schedules.length === 0) {
    return (
      <div className="dvr-empty">
        <h3>{t('noScheduled')}</h3>
        <p>{t('noScheduledHint')}</p>
      </div>
    );
  }

  const chosen = FILTERS.find((entry) => entry.id === filter);
  const shown = schedules.filter(chosen.keeps);
  const recording = shown.filter((schedule) => schedule.status === 'recording');
  const upcoming = shown.filter((schedule) => schedule.status === 'scheduled');
  const runningOf = (schedule) => active.find((entry) => entry.schedule_id === schedule.id) ?? null;

  return (
    <div className="dvr-scheduled">
      <div className="dvr-filter-bar" role="group">
        {FILTERS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            className={`dvr-filter${entry.id === filter ? ' active' : ''}`}
            aria-pressed={entry.id === filter}
            onClick={() => setFilter(entry.id)}
          >
            {t(entry.labelKey, { n: schedules.filter(entry.keeps).length })}
          </button>
        ))}
      </div>
      {recording.length === 0 && upcoming.length === 0 && (
        <div className="dvr-empty">
          <h3>{t(filter === 'recurring' ? 'dashboard.noRecurringScheduled' : 'dashboard.noOneTimeScheduled')}</h3>
          <p>{t('noScheduledFilterHint')}</p>
        </div>
      )}
      {recording.length > 0 && (
        <section className="dvr-section">
          <h3 className="dvr-section-title">{t('dashboard.currentlyRecording')}</h3>
          <div className="dvr-card-grid">
            {recording.map((schedule) => (
              <RecordingCard
                key={schedule.id}
                schedule={schedule}
                running={runningOf(schedule)}
                nowSeconds={nowSeconds}
                formatWhen={formatWhen}
                onPlay={onPlay}
                onEdit={onEdit}
                onStop={onCancel}
              />
            ))}
          </div>
        </section>
      )}
      {upcoming.length > 0 && (
        <section className="dvr-section">
          <h3 className="dvr-section-title">{t('dashboard.upcoming')}</h3>
          <div className="dvr-card-grid">
            {upcoming.map((schedule) => (
              <ScheduledCard key={schedule.id} schedule={schedule} formatWhen={formatWhen} onEdit={onEdit} onCancel={onCancel} />
            ))}
          </div>
        </section>
      )}
    </div>
  );
}
