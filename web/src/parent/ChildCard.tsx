import { useId } from 'preact/hooks';
import type { Child } from '../api/types';
import { gradeLabel, initials, tierLabel } from './format';
import { LessonPicker } from './LessonPicker';
import { RecentSessions } from './RecentSessions';
import type { ParentApi } from './restApi';

/** What the service knows of one child, the lesson-of-the-day picker and the recent sessions. */
export function ChildCard({ api, child }: { api: ParentApi; child: Child }) {
  const titleId = useId();
  const { name, id: childId } = child;
  const school = (child.school_name ?? '').trim();
  const description = [gradeLabel(child.grade_level), school].filter((part) => part !== '').join(' · ');
  const tiers = child.active_brains;
  return (
    <article class="kv-parent-card" aria-labelledby={titleId}>
      <div class="kv-parent-card-header">
        <span class="kv-parent-badge" aria-hidden="true">
          {initials(name)}
        </span>
        <div class="kv-parent-card-heading">
          <h2 id={titleId} class="kv-parent-card-title">
            {name}
          </h2>
          {description !== '' && <p class="kv-parent-muted kv-parent-small">{description}</p>}
        </div>
      </div>
      <div class="kv-parent-card-content">
        {tiers.length > 0 ? (
          <div role="group" aria-label="Cerebros activos">
            <ul class="kv-parent-pills" role="list">
              {tiers.map((tier, index) => (
                <li key={`${index}:${tier}`} class="kv-parent-pill kv-parent-pill--muted">
                  {tierLabel(tier)}
                </li>
              ))}
            </ul>
          </div>
        ) : (
          <p class="kv-parent-muted kv-parent-small">Sin cerebros activos todavía.</p>
        )}
        <div class="kv-parent-rule">
          <LessonPicker api={api} childId={childId} childName={name} />
        </div>
        <div class="kv-parent-rule">
          <RecentSessions api={api} childId={childId} childName={name} />
        </div>
      </div>
    </article>
  );
}
