import { useTranslation } from 'react-i18next';

/** Check boxes over the enabled sources; an empty choice means every source. */
export default function SourcePicker({ sources, selected, onChange }) {
  const { t } = useTranslation('sports');
  const toggle = (id, on) => onChange(on ? [...selected, id] : selected.filter((other) => other !== id));
  return (
    <div className="tc-sources">
      <button type="button" className={`tc-small-btn${selected.length === 0 ? ' accent' : ''}`} onClick={() => onChange([])}>
        {t('teamChannels.allEnabledSources')}
      </button>
      <p className="tc-muted">
        {selected.length === 0
          ? t('teamChannels.searchingAllSources', { count: sources.length })
          : t('teamChannels.sourcesSelected', { selected: selected.length, total: sources.length })}
      </p>
      <ul className="tc-source-list">
        {sources.map((source) => (
          <li key={source.id}>
            <label className="tc-check">
              <input type="checkbox" checked={selected.includes(source.id)} onChange={(event) => toggle(source.id, event.target.checked)} />
              <span>{source.name}</span>
            </label>
          </li>
        ))}
      </ul>
    </div>
  );
}
