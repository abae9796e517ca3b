-- The stations' rights on the tables of a shared Vestrel database. Run as vestrel_owner after the
-- schema was created or migrated (after each new program version that brings new tables):
--   psql -U vestrel_owner -d lab -f docs/postgres-station-grants.sql
GRANT USAGE ON SCHEMA public TO vestrel_station;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO vestrel_station;
GRANT INSERT ON records, voids, standards, certificates TO vestrel_station;
GRANT UPDATE ON standards, certificates TO vestrel_station;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO vestrel_station;
