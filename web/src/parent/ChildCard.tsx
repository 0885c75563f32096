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
    <article class="pa-card" aria-labelledby={titleId}>
      <div class="pa-card-header">
        <span class="pa-badge" aria-hidden="true">
          {initials(name)}
        </span>
        <div class="pa-card-heading">
          <h2 id={titleId} class="pa-card-title">
            {name}
          </h2>
          {description !== '' && <p class="pa-muted pa-small">{description}</p>}
        </div>
      </div>
      <div class="pa-card-content">
        {tiers.length > 0 ? (
          <div role="group" aria-label="Cerebros activos">
            <ul class="pa-pills" role="list">
              {tiers.map((tier, index) => (
                <li key={`${index}:${tier}`} class="pa-pill pa-pill--muted">
                  {tierLabel(tier)}
                </li>
              ))}
            </ul>
          </div>
        ) : (
          <p class="pa-muted pa-small">Sin cerebros activos todavía.</p>
        )}
        <div class="pa-rule">
          <LessonPicker api={api} childId={childId} childName={name} />
        </div>
        <div class="pa-rule">
          <RecentSessions api={api} childId={childId} childName={name} />
        </div>
      </div>
    </article>
  );
}
