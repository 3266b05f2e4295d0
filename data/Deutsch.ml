Datei1|  &Datei  
Einstellungen1|&Einstellungen
GUIDDatenbank1|&GUID-Datenbank
Masterserverliste2|&Masterserverliste
QuickCommandoEinstellungen1|&Quick-Commando Einstellungen
AutomatikServermessageaktivieren1|Automatik-Servermessage &aktivieren
AutomatikServermessage1|Automatik-Servermessage Ein&stellungen
Beenden1|&Beenden
Serverliste1|  &Serverliste  
Serverbetreten1|Server &betreten
Serverhinzufgen1|Server &hinzufügen
Serverpasswortndern1|Server&passwort ändern
Servereditieren1|Server ä&ndern
Serverlschen1|Server &löschen
ServerausZwischenablagehinzufgen1|Server aus &Zwischenablage hinzufügen
ServernachZwischenablagekopieren1|Server nach Zwischenablage &kopieren
AlleServerlschen1|&Alle Server löschen
Spielerliste1|  S&pielerliste  
extanalleSpielersenden1|&Text an alle Spieler senden
AlleSpielerKicken1|Alle Spieler &kicken
AlleSpielerkickenGrund1|Alle Spieler kicken (&Grund)
N1|   &?   
Hilfe1|&Hilfe
Supportforum1|&Supportforum
Information1|&Information
Autoupdate1|&Autoupdate
Kicken1|&Kicken
KickenGrund1|Kicken (&Grund)
Bannen1|&Bannen
BannenGrund1|Bannen (G&rund)
empBannen1|&TempBannen
empbannenGrund1|Tempbannen (Gr&und)
EinenHighpingerkicken1|Einen &Highpinger kicken
einenLowbirdkicken1|Einen &LowSkiller kicken
EinenRulerkicken1|Einen High&Skiller kicken
NameinGuidlisteneubernehmen1|&Name in Guidliste neu übernehmen
extanSpielersenden1|Text an S&pieler senden
extanalleSpielersenden2|Text an &alle Spieler senden
Spaltesortieren1|Spalte &sortieren
ServerinServerlistebernehmen1|Server in &Serverliste übernehmen
f1.TabSheet1|Spielerliste
f1.TabSheet2|Mapliste
f1.TabSheet3|Spieletypen
f1.TabSheet4|Call of Duty
f1.TabSheet5|Punkbuster
f1.TabSheet6|PAM-MOD
f1.TabSheet7|rcon Konsole
f1.TabSheet8|  DM  
f1.TabSheet9|  TDM  
f1.TabSheet10|  SD  
f1.TabSheet11|  CTF  
f1.TabSheet12|  HQ  
f1.TabSheet13|  BEL  
f1.TabSheet14|  BAS  
f1.TabSheet15|  DOM  
f1.TabSheet16|  RE  
f1.TabSheet17|MODs
f1.Button1|&Kommando ausführen
f1.Button2|Map schnell &neustarten
f1.Button3|Map neu &laden
f1.Button4|&Gewählte Map laden
f1.Button5|PB_SV_PList
f1.Button6|PB_SV_Ver
f1.Button7|PB_SV_GetSS
f1.Button8|+
f1.Button9|Maps &Rotieren
f1.Button10|Aus&führen
f1.Button11|PB_SV_Update
f1.Button12|PB_SV_Restart
f1.Button13|PAM-&Mode setzen
f1.Button14|Se&tzen
f1.Button15|&Abbruch
f1.Button16|Maprotation-&Editor
f1.Label1|pam_mode
f1.Label2|MOD Variablenliste:
f1.Label3|MOD Kommandoliste:
f1.Label15|
f1.Label100|scr_dm_scorelimit
f1.Label101|Punktelimit
f1.Label102|scr_dm_timelimit
f1.Label103|Zeitlimit in Minuten - 0 bis 1440
f1.Label104|scr_tdm_scorelimit
f1.Label105|Punktelimit
f1.Label106|scr_tdm_timelimit
f1.Label107|Zeitlimit in Minuten - 0 bis 1440
f1.Label108|scr_sd_scorelimit
f1.Label109|Team-Punktelimit pro Map
f1.Label110|scr_sd_timelimit
f1.Label111|Zeitlimit in Minuten - 0 bis 1440
f1.Label112|scr_sd_graceperiod
f1.Label113|Zeit am Anfang der Runde, in der Respawnen und Waffenauswahl erlaubt ist, 0 - 60 Sek.
f1.Label114|scr_sd_roundlength
f1.Label115|Rundenlänge
f1.Label116|scr_sd_roundlimit
f1.Label117|Maximale Anzahl Rundengewinne pro Map
f1.Label118|scr_sd_bombtimer
f1.Label119|Zeit in Sekunden, bis die Bombe nach Aktivierung explodiert
f1.Label120|scr_ctf_scorelimit
f1.Label121|Maximale Team-Punktzahl bevor zur nächsten Map gewechselt wird
f1.Label122|scr_ctf_timelimit
f1.Label123|Zeitlimit einer Map bis zur nächsten Map gewechselt wird
f1.Label124|scr_ctf_roundlimit
f1.Label125|Anzahl der Runden auf einer Map bis zur nächsten Map gewechselt wird
f1.Label126|scr_ctf_roundlength
f1.Label127|Zeitlimit einer Runde
f1.Label128|scr_ctf_startrounddelay
f1.Label129|Wartezeit bis zum Rundenstart, wenn in jedem Team mindestens eine Person ist
f1.Label130|scr_ctf_endrounddelay
f1.Label131|Wartezeit am Ende der Runde, bis die nächste Runde startet
f1.Label132|scr_ctf_showoncompass
f1.Label133|Wenn aktiviert, wird nach vorgegebener Anzahl Sekunden die Position der Flagge angezeigt
f1.Label134|scr_ctf_clearscoreeachround
f1.Label135|Wenn auf 1 (Standard) werden die Punkte der Spieler nach jeder Runde zurückgesetzt
f1.Label136|Wenn auf 0, dann werden die Punkte in die nächste Runde übernommen
f1.Label137|scr_hq_timelimit
f1.Label138|Zeitlimit in Minuten - 0 to 1440
f1.Label139|scr_hq_scorelimit
f1.Label140|Punktelimit
f1.Label141|scr_bel_alivepointtime
f1.Label142|Anzahl der Sekunden die man überleben muss, um einen Punkt als Alliierter zu bekommen
f1.Label143|scr_bel_scorelimit
f1.Label144|Punktelimit
f1.Label145|scr_bel_timelimit
f1.Label146|Zeitlimit in Minuten - 0 to 1440
f1.Label147|scr_bas_scorelimit
f1.Label148|Maximale Team-Punktzahl bevor zur nächsten Map gewechselt wird
f1.Label149|scr_bas_timelimit
f1.Label150|Zeitlimit einer Map bis zur nächsten Map gewechselt wird
f1.Label151|scr_bas_roundlimit
f1.Label152|Anzahl der Runden auf einer Map bis zur nächsten Map gewechselt wird
f1.Label153|scr_bas_roundlength
f1.Label154|Zeitlimit einer Runde
f1.Label155|scr_bas_respawn_wave_time
f1.Label156|Zeit bis zum Wiedereinstieg - wird vom ersten abgeschossenen Spieler an gezählt
f1.Label157|scr_bas_startrounddelay
f1.Label158|Wartezeit bis zum Rundenstart, wenn in jedem Team mindestens eine Person ist
f1.Label159|scr_bas_endrounddelay
f1.Label160|Wartezeit am Ende der Runde, bis die nächste Runde startet
f1.Label161|scr_bas_clearscoreeachround
f1.Label162|Wenn auf 1 (Standard) werden die Punkte der Spieler nach jeder Runde zurückgesetzt
f1.Label163|Wenn auf 0, dann werden die Punkte in die nächste Runde übernommen
f1.Label164|scr_dom_scorelimit
f1.Label165|Maximale Team-Punktzahl bevor zur nächsten Map gewechselt wird
f1.Label166|scr_dom_timelimit
f1.Label167|Zeitlimit einer Map bis zur nächsten Map gewechselt wird
f1.Label168|scr_dom_roundlimit
f1.Label169|Anzahl der Runden auf einer Map bis zur nächsten Map gewechselt wird
f1.Label170|scr_dom_roundlength
f1.Label171|Zeitlimit einer Runde
f1.Label172|scr_dom_respawn_wave_time
f1.Label173|Zeit bis zum Wiedereinstieg - wird vom ersten abgeschossenen Spieler an gezählt
f1.Label174|scr_dom_startrounddelay
f1.Label175|Wartezeit bis zum Rundenstart, wenn in jedem Team mindestens eine Person ist
f1.Label176|scr_dom_endrounddelay
f1.Label177|Wartezeit am Ende der Runde, bis die nächste Runde startet
f1.Label178|scr_dom_clearscoreeachround
f1.Label179|Wenn auf 1 (Standard) werden die Punkte der Spieler nach jeder Runde zurückgesetzt
f1.Label180|Wenn auf 0, dann werden die Punkte in die nächste Runde übernommen
f1.Label181|scr_re_graceperiod
f1.Label182|Zeit am Anfang der Runde, in der Respawnen un Waffenauswahl erlaubt ist, 0 - 60 Sekunden
f1.Label183|scr_re_roundlength
f1.Label184|Map-Rundenlänge in Minuten
f1.Label185|scr_re_roundlimit
f1.Label186|Maximale Anzahl Rundengewinne pro Map
f1.Label187|scr_re_scorelimit
f1.Label188|Punktelimit
f1.Label189|scr_re_showcarrier
f1.Label190|Zeige den Träger des Zielobjektes auf dem Kompass
f1.Label191|scr_re_timelimit
f1.Label192|Zeitlimit in Minuten - 0 to 1440
f1.CheckBox1|sv_pam (PAM aktiviert)
f1.GroupBox1|CFG ausführen
f1.GroupBox2|Serverpasswort
f1.GroupBox3|Waffenauswahl
f1.GroupBox4|Sonstige Variablen         Doppelklick auf Wert zum ändern! -> Enter zum übernehmen
f2.Button1|&OK
f2.Button2|&Abbruch
f2.Label1|Server IP:Port
f2.Label2|rcon Passwort
f2.Label3|Die Serveradresse muss folgende Formatierung einhalten:
f2.Label4|*IP:PORT*
f2.Label5|Beispiel:
f2.Label6|83.122.98.10:28961 oder ds8af33.23.100.25:29384dsid93
f2.Label7|Die IP:Port Kombination wird automatisch herausgefiltert
f3.Button1|&OK
f3.Button2|&Abbruch
f3.Label1|Server IP:Port
f3.Label2|rcon Passwort
f3.Label3|Die Serveradresse muss folgende Formatierung einhalten:
f3.Label4|*IP:PORT*
f3.Label5|Beispiel:
f3.Label6|83.122.98.10:28961 oder ds8af33.23.100.25:29384dsid93
f3.Label7|Die IP:Port Kombination wird automatisch herausgefiltert
f4.Button1|&OK
f4.Button2|&Abbrechen
f4.Label1|Text an Spieler:
f4.Label2|
f5.Button1|&OK
f5.Label1|Sprache
f5.Label2|Starten mit (leer = Programm direkt starten):
f5.CheckBox1|Fenster &einblenden lassen
f5.CheckBox2|Ins &Systray minimieren
f5.CheckBox3|Hauptfenster &Position speichern
f5.CheckBox4|&Farbige Spieler/Servernamen
f5.GroupBox1|Pfade zu den Call of Duty Versionen für den Serverbeitritt                          Doppelklicken fürs Ändern !!!       
f5.GroupBox2|Zusätzliche Parameter, die beim COD-Start übergeben werden
f5.GroupBox3|Befehl/Programm, das beim Betreten eines Servers ausgeführt werden soll (z.B. eine Batchdatei oder ein Programm incl Pfad)
f5.rg1.0|Programm offen &lassen
f5.rg1.1|Programm &minimieren (kein Netzwerkverkehr)
f5.rg1.2|Programm &beenden
f5.rg2.0|Mit allen sichtbaren Servern &kommunizieren
f5.rg2.1|Nur mit selektierten Servern kommu&nizieren (bei Problemen mit TS oder für langsame Internetverbindungen)
f5.rg2.2|Nur mit &2 Servern gleichzeitig kommunizieren (bei Problemen mit TS oder für langsame Internetverbindungen)
f6.Button1|Server betreten
f6.Button2|Abbru&ch
f6.Button3|&Abfragen
f6.Label1|Server:
f6.Label2|Spielername
f6.Label3|Passwort
f6.Label4|^^0 = schwarz
f6.Label5|^1 = rot
f6.Label6|^2 = grün
f6.Label7|^3 = gelb
f6.Label8|^4 = dunkelblau
f6.Label9|^5 = türkis
f6.Label10|^6 = magenta
f6.Label11|^7 = weiß
f6.Label12|^8 = teamfarbe
f6.Label13|^9 = grau
f7.Button1|&OK
f7.Label1|^^0 = schwarz
f7.Label2|^1 = rot
f7.Label3|^2 = grün
f7.Label4|^3 = gelb
f7.Label5|^4 = dunkelblau
f7.Label6|^5 = türkis
f7.Label7|^6 = magenta
f7.Label8|^7 = weiß
f7.Label9|^8 = teamfarbe
f7.Label10|^9 = grau
f8.Label1|Korvix2 2.0.0
f9.Button1|&Abfragen
f9.Button2|&OK
f9.Button3|&keines
f9.Button4|Abbre&chen
f9.Label1|Aktuelles Passwort:
f9.Label2|
f9.Label3|Neues Passwort:
f10.Button1|&Suche
f10.Button2|GUID-Datenbank &leeren
f10.Button3|Guidliste &exportieren
f10.Button4|Guidliste &importieren
f10.Button5|&OK
f10.Label1|Guids in Datenbank: 0
f10.Label2|Suchbegriff:
f10.Label3|Ergebnisse:
f10.GroupBox1|Nickname/GUID suchen
f11.Button1|-->
f11.Button2|Sel. Map &löschen
f11.Button3|Ü&bernehmen
f11.Button4|&Abbruch
f11.Button5|Nach &oben versch.
f11.Button6|Nach &unten Versch.
f11.Label1|Verfügbare Maps auf Server
f11.Label2|Aktuelle Maprotation
f11.Label3|Spieletyp
f12.TabSheet1|Serverliste
f12.TabSheet2|Filter
f12.Button1|&Aktualisieren
f12.Button2|Schl&ießen
f12.Button3|&Suche
f12.Button4|&Filtereinstellungen übernehmen
f12.Label1|COD Version:
f12.Label2|Servername
f12.Label3|Server:
f12.Label4|0
f12.Label5|Angezeigt:
f12.Label7|0
f12.CheckBox1|Mapname
f12.CheckBox2|Gametype
f12.CheckBox3|Pure
f12.CheckBox4|Aktiv
f12.CheckBox5|Passwort
f12.CheckBox6|Aktiv
f12.CheckBox7|Mod
f12.CheckBox8|Aktiv
f12.CheckBox9|Voice
f12.CheckBox10|Aktiv
f12.CheckBox11|MaxPing
f12.CheckBox12|MaxClients
f12.CheckBox13|Clients
f12.CheckBox14|Server nicht leer und nicht voll
f12.CheckBox15|Standort des Servers (z.B. DE):
f12.GroupBox1|Serverliste abfragen
f12.GroupBox2|Serversuche
f12.rg1.0|<
f12.rg1.1|>
f12.rg2.0|<
f12.rg2.1|>
f12.rg3.0|<
f12.rg3.1|>
f13.Button1|&OK
f13.Button2|DEL
f13.Button3|DEL
f13.Button4|DEL
f13.Button5|Eintrag &hinzufügen
f13.Button6|Eintrag &löschen
f13.Button7|DEL
f13.Label1|Map-Fastrestart Hotkey:
f13.Label2|Map-Reload Hotkey:
f13.Label3|Map-Mapchange Hotkey:
f13.Label4|Gametype Hotkey:
f13.CheckBox1|Quick Commandos &Aktivieren
f13.GroupBox1|Mapchange-Aliases
f14.Button1|&OK
f14.Button2|&Abbruch
f14.Label1|Mapname:
f14.Label2|Alias (QuickCommand)
f15.Button1|&OK
f15.Button2|&Speichern
f15.Label1|Intervall in Sekunden:
f15.Label2|Pause zwischen Zeilen in Sekunden:
f15.Label3|Server:
f15.Label4|
f15.Label5|* Automsg does only work, if u have rcon rights!
f15.CheckBox1|Automsg &aktivieren *
form1.edit9|Hier IP:PORT eingeben, um einen Server hinzuzufügen
strarr0|Info
strarr1|Servername
strarr2|Ping
strarr3|Karte/Modus
strarr4|Spieler
strarr5|Host:Port
strarr6|Hostinfo
strarr7|Variable
strarr8|Inhalt
strarr9|Name
strarr10|Ping
strarr11|Punkte
strarr12|GUID
strarr13|AliasName
strarr14|IP
strarr15|Hostinfo
strarr16|Variable
strarr17|Wert
strarr18|Beschreibung
strarr19|Serveradresse
strarr20|Servername
strarr21|Map/Typ
strarr22|Spieler
strarr23|Maxping
strarr24|MOD
strarr25|Pure
strarr26|Passwort
strarr27|Voice
strarr28|Befehl
strarr29|Ping
strarr30|Hier IP:PORT eingeben, um einen Server hinzuzufügen
strarr31|Fehler: Der Server konnte nicht hinzugefügt werden!
strarr32|Server muss im Format "IP:Port" angegeben werden.
strarr33|Beispiel: 53.223.12.80:28961 oder bla43.23.55.100:23445blablubb
strarr34|Die IP:Port Kombination wird selbstständig herausgefiltert.
strarr35|Spieler kicken (Grund)
strarr36|Dieser Text geht direkt an den Spieler 
strarr37|Nach 6 Sekunden wird er dann gekickt!
strarr38|Nach 6 Sekunden wird er dann gebannt!
strarr39|Spieler bannen (Grund)
strarr40|Spieler temporär bannen (Grund)
strarr41|Nach 6 Sekunden wird er dann temporär gebannt!
strarr42|Text an Spieler senden
strarr43|Text an alle Spieler senden
strarr44|Dieser Text geht an alle Spieler
strarr45|Willst du wirklich alle Server in der Liste löschen?
strarr46|Server löschen
strarr47|Willst du wirklich alle Spieler auf diesem Server kicken?:
strarr48|Alle Spieler kicken?
strarr49|Alle Spieler kicken (Grund)
strarr50|Dieser Text geht an alle Spieler.
strarr51|Nach 6 Sekunden werden sie dann gekickt!
strarr52|Datenübertragung aktiv
strarr53|Spieltyp ändern?
strarr54|Spieltyp
strarr55|Rate
languageprefix|de
f2.caption|Neuen Server hinzufügen
f3.caption|Server ändern
f4.caption|Grund
f5.caption|Einstellungen
f6.caption|Server betreten
f7.caption|Farbcodes
f8.caption|Information
f9.caption|Serverpasswort ändern
f10.caption|GUID-Datenbank
f11.caption|Maprotation-Editor
f12.caption|Masterserverliste
f13.caption|Quick-Commando
f14.caption|Neuer Map-Alias
f15.caption|Automsg
f5.radiogroup1.caption|Bei Serverbeitritt
f5.radiogroup2.caption|Serveraktualisierung
f5.stringgrid1.0|VER/PROTOCOL
f5.stringgrid1.1|VER2
f5.stringgrid1.2|Pfad zur COD-EXE
f5.edit3.hint|Das Programm, das die Windows-Version des Spiels startet, z.B. wine
f10.guidgrid.1|gespeicherter Spielername
f12.condition.caption|Bedingung
f12.combobox3.0|Servername aufsteigend
f12.combobox3.1|Servername absteigend
f12.combobox3.2|Map aufsteigend
f12.combobox3.3|Map absteigend
f12.combobox3.4|Spieltyp aufsteigend
f12.combobox3.5|Spieltyp absteigend
f12.combobox3.6|Spieler aufsteigend
f12.combobox3.7|Spieler absteigend
f12.combobox3.8|MaxClients aufsteigend
f12.combobox3.9|MaxClients absteigend
f12.combobox3.10|Land aufsteigend
f12.combobox3.11|Land absteigend
f13.modifier.0|ALT
f13.modifier.1|STRG
f13.modifier.2|UMSCHALT
f13.modifier.3|WIN
f13.modifier.4|KEINE
f13.keyfield.hint|Taste drücken
f13.maplist.0|Mapname
f13.maplist.1|Alias-Commando
f15.drawgrid1.0|Servername
hint.passwordunknown|leer lassen, falls nicht bekannt!
hint.readfromserver|Vom Server abfragen
hint.readvaluesfromserver|Werte vom Server abfragen
link.punkbusterforservers|PunkBuster für Server
link.supportforum|Supportforum
about.credits|Fernverwaltung für Call-of-Duty-Server.<br><br>IP-Geolokalisierung von <a href="https://db-ip.com" style="color:#7fbfff">DB-IP</a>, lizenziert unter CC BY 4.0.<br>Flaggensymbole von Mark James (famfamfam.com), gemeinfrei.
msg.guids.deletecaption|Guids löschen
msg.guids.deleteall|Willst du wirklich alle Guid-Datensätze löschen?
msg.guids.exportcaption|Guidliste exportieren
msg.guids.importcaption|Guidliste importieren
msg.guids.exportfailed|Die Guidliste konnte nicht gespeichert werden: %1
msg.guids.importfailed|Die Guidliste konnte nicht gelesen werden: %1
msg.guids.filter|Guidliste (*.gid)
msg.players.notthere|Der Spieler ist nicht mehr auf seinem Platz; nichts wurde gesendet.
msg.players.leftduringpause|Der Spieler hat den Server während der Pause verlassen
msg.players.slottaken|Der Platz %1 gehört jetzt %2
msg.players.listunreadable|Die Spielerliste des Servers war nach der Pause nicht zu lesen
msg.players.notsent|%1; "%2" wurde nicht gesendet.
msg.rotation.toolong|Die Maprotation ist als eine Zeile %1 Bytes lang; der Server behält höchstens %2 und würde die letzten Maps abschneiden. Bitte Einträge entfernen.
msg.browser.searchhint|Bitte erst ein Serverlisten-Refresh durchführen und warten bis (alle) Server erschienen sind!\nErst dann kann eine sinnvolle Servernamen-Suche durchgeführt werden.
msg.quick.doublealias|Doppelter Alias nicht erlaubt
msg.quick.sent|Quick-Commando gesendet: %1
msg.browser.masternoanswer|Masterserver antwortet nicht!
msg.join.noname|Bitte einen Spielernamen angeben!
f12.adopt.present|%1 steht schon in der Serverliste.
f12.adopt.added|%1 wurde in die Serverliste übernommen.
f12.adopt.failed|%1 konnte nicht übernommen werden.
msg.join.notstarted|Das Spiel wurde nicht gestartet.
msg.join.unsafename|Der Spielername enthält ein Anführungszeichen oder ein Steuerzeichen, das die Startparameter des Spiels verändern würde.
msg.join.unsafepassword|Das Passwort enthält ein Anführungszeichen oder ein Steuerzeichen, das die Startparameter des Spiels verändern würde.
msg.join.badaddress|Die Adresse muss eine IPv4-Adresse oder ein Hostname mit Port sein.
msg.join.noexe|Konnte %1 EXE nicht finden
msg.join.noexe.where|Der Pfad zur EXE jeder Spielversion wird unter "Datei", "Einstellungen" festgelegt ("Pfad zur COD-EXE"), das Startprogramm (Wine) dort unter "Starten mit" (config.cfg, [Start]).
msg.join.startfailed|Das Spiel konnte nicht gestartet werden: %1
msg.join.startfailed.where|Das Startprogramm (z.B. wine) wird unter "Datei", "Einstellungen" unter "Starten mit" festgelegt (config.cfg, [Start]).
main.norconpassword|Kein rcon-Passwort für diesen Server – einzutragen unter "Server ändern"
msg.rcon.nopassword|Für diesen Server ist kein rcon-Passwort eingetragen: der Befehl wurde nicht gesendet. Ohne eingetragenes Passwort gehen nur die Abfragen getstatus, getinfo und getchallenge oder eine Zeile "rcon Passwort Befehl" hinaus. Das Passwort wird unter "Serverliste", "Server ändern" eingetragen.
msg.join.wait|Bitte warten
msg.join.kickhighpinger|Highpinger kicken
msg.settings.exefilter|Programme (*.exe)
msg.end.notsaved|Beim Beenden konnte nicht alles gespeichert werden; die Änderungen dieser Dateien gehen verloren:\n\n%1
history.caption|Spielerhistorie
history.search|&Suchen
history.search.hint|Name, GUID, Adresse oder Adressanfang (81.2. oder 81.2.0.0/16)
history.findnow|&Jetzt online suchen
history.copy|Als &Text kopieren
history.delete|Historie &löschen
history.results.title|Gefundene Spieler
history.results.0|Name
history.results.1|GUID
history.results.2|Adresse
history.results.3|Server
history.results.4|Zuletzt gesehen
history.live.title|Jetzt online
history.live.0|Server
history.live.1|Name
history.live.2|GUID
history.live.3|Adresse
history.live.4|Platz
history.names.title|Namen
history.names.0|Name
history.names.1|Erstmals
history.names.2|Zuletzt
history.names.3|Anzahl
history.addresses.title|Adressen
history.addresses.0|Adresse
history.addresses.1|Land
history.addresses.2|Anbieter
history.addresses.3|Erstmals
history.addresses.4|Zuletzt
history.sessions.title|Sitzungen
history.session.open|noch online
history.actions.title|Aktionen
history.actions.0|Zeit
history.actions.1|Server
history.actions.2|Spieler
history.actions.3|Befehle
msg.history.nostore|Die Spielerhistorie konnte nicht geöffnet werden.
msg.history.failed|Die Spielerhistorie meldet einen Fehler: %1
msg.history.found|%1 Spieler gefunden
msg.history.online|%1 Spieler jetzt online
msg.history.deletequestion|Die ganze Historie von %1 löschen (Namen, Adressen, Sitzungen, Aktionen)?
menu.history|Spieler&historie
menu.player.history|Spielerhist&orie
guids.history|Spieler&historie
f5.history|Spieler&historie aufbewahren, Tage:
f5.historydays.tip|So viele Tage bewahrt die Spielerhistorie Namen, Adressen, Sitzungen und Aktionen auf; ältere werden täglich gelöscht.
msg.history.stopped|Die Spielerhistorie kann nicht mehr geschrieben werden: %1\nBis zum nächsten Start wird nichts mehr aufgezeichnet; die Server werden weiter abgefragt.
msg.history.unavailable|Die Spielerhistorie kann nicht geöffnet werden: %1\nIn diesem Lauf wird nichts aufgezeichnet.
msg.history.damaged|Die Spielerhistorie war beschädigt und wurde beiseitegelegt; eine neue wurde begonnen.\n%1
graph.caption|Serververlauf
graph.range|&Zeitraum:
graph.range.0|24 Stunden
graph.range.1|7 Tage
graph.range.2|30 Tage
graph.players|Spieler
graph.maxclients|Plätze
graph.ping|Ping
graph.mapchange|Kartenwechsel
graph.tip|%1\nSpieler: %2/%3\nPing: %4\nKarte: %5 (%6)
graph.tip.mapchange|Karte gewechselt von %2 zu %1
graph.tip.offline|%1\nkeine Antwort
graph.empty|Für diesen Zeitraum sind keine Werte aufgezeichnet.
menu.server.graph|Server&verlauf
servers.tip.sparkline|Spieler der letzten 24 Stunden:
watch.tab.0|Spieler
watch.tab.1|Beobachtungsliste
watch.entries.title|Beobachtete Spieler
watch.entries.0|Art
watch.entries.1|Wert
watch.entries.2|Notiz
watch.entries.3|Hinzugefügt von
watch.entries.4|Hinzugefügt am
watch.alerts.title|Meldungen
watch.alerts.0|Zeit
watch.alerts.1|Spieler
watch.alerts.2|GUID
watch.alerts.3|Adresse
watch.alerts.4|Server
watch.alerts.5|Notiz
watch.add|&Hinzufügen...
watch.remove|&Entfernen
watch.kind.0|GUID
watch.kind.1|Namensmuster
watch.kind.2|Adresse oder Bereich
watch.dialog.caption|Spieler beobachten
watch.dialog.kind|Art:
watch.dialog.value|Wert:
watch.dialog.note|Notiz:
watch.dialog.hint|Ein Namensmuster übergeht Farbcodes und Groß-/Kleinschreibung; * steht für beliebige Zeichen (*bot*). Eine Adresse ist eine IPv4-Adresse oder ein Bereich wie 81.2.0.0/16.
watch.dialog.invalid.guid|Eine GUID besteht nur aus Ziffern.
watch.dialog.invalid.name|Das Muster braucht mindestens ein Zeichen außer Farbcodes und *.
watch.dialog.invalid.address|Bitte eine IPv4-Adresse oder einen Bereich wie 81.2.0.0/16 eingeben.
watch.marked.tip|Auf der Beobachtungsliste: %1
menu.player.watch|Spieler beoba&chten...
history.watch|&Beobachten...
guids.watch|&Beobachten...
msg.watch.title|Beobachteter Spieler auf %1
msg.watch.alert|%1 ist auf dem Server.\nNotiz: %2
msg.watch.alert.nonote|%1 ist auf dem Server.
msg.watch.count|%1 Einträge
msg.watch.failed|Die Beobachtungsliste konnte nicht geändert oder gelesen werden:\n%1
msg.watch.nostore|Die Beobachtungsliste liegt in der Spielerhistorie, die nicht geöffnet werden konnte.
msg.autoupdate.package|Korvix2 wurde als Paket installiert: diese Installation aktualisiert die Paketverwaltung des Systems, nicht Autoupdate.
servers.tip.game|Spiel: %1
info.game|Spiel
server.lacks.command|Dieser Server (%1) kennt keinen Befehl %2.
server.lacks.page|Dieser Server (%1) kennt %2 nicht: diese Seite gilt nur für Call of Duty.
server.lacks.codlists|Dieser Server (%1) kennt die Waffen und Variablen von Call of Duty (%2) nicht.
menu.player.noguid|Dieser Spieler hat keine GUID, sein Name kann nicht in die Guidliste.
msg.join.otherengine|Korvix2 startet nur die Call-of-Duty-Spiele. Dieser Server ist ein %1-Server: verbinde dich aus dem Spiel heraus mit\n/connect %2
msg.quick.lacks.gametype|Dieser Server (%1) kennt die Spieltypen von Call of Duty (%2) nicht.
