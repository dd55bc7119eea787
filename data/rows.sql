-- Rows the installation ships: the four fixed mail folders. The settings record is added by the
-- builder from SetupRecord.txt.
INSERT INTO mailcats (CategoryName) VALUES ('InBox'), ('OutBox'), ('Sent'), ('Trash');
