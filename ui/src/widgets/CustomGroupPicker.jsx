import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../kit/useEscapeKey.js';
import '../kit/dialog.css';
import { useCustomGroups } from './useCustomGroups.js';

/**
 * Chooses the custom groups pinned as widgets. `activeIds` are the pinned ones; `onAdd` (id) pins one and the
 * picker closes; `onRemove` (id) unpins one.
 */
export function CustomGroupPicker({ activeIds, onAdd, onRemove, onClose }) {
  const { t } = useTranslation('widgets');
  const groups = useCustomGroups();
  useEscapeKey(onClose, { first: true });
  const active = new Set(activeIds.map(String));
  return (
    <div className="modal-backdrop" role="presentation" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div className="modal custom-group-picker" role="dialog" aria-modal="true" aria-labelledby="custom-group-picker-title">
        <header className="custom-group-picker__header">
          <h2 id="custom-group-picker-title">{t('picker.title')}</h2>
          <button type="button" className="custom-group-picker__close" aria-label={t('picker.close')} onClick={onClose}>×</button>
        </header>
        <p className="custom-group-picker__text">{t('picker.description')}</p>
        {groups.length === 0 ? (
          <div className="custom-group-picker__empty">
            <p>{t('picker.empty')}</p>
            <p>{t('picker.emptyHint')}</p>
          </div>
        ) : (
          <ul className="custom-group-picker__list">
            {groups.map((group) => {
              const id = String(group.group_id);
              const on = active.has(id);
              return (
                <li key={id} className="custom-group-picker__row">
                  <span>{group.name}</span>
                  {on && <span className="custom-group-picker__badge">{t('picker.active')}</span>}
                  {on ? (
                    <button type="button" className="btn-secondary" onClick={() => onRemove(id)}>{t('picker.remove')}</button>
                  ) : (
                    <button
                      type="button"
                      className="btn-primary"
                      onClick={() => {
                        onAdd(id);
                        onClose();
                      }}
                    >
                      {t('picker.add')}
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </div>
  );
}
