Datei1|  &File  
Einstellungen1|&Settings
GUIDDatenbank1|&GUID database
Masterserverliste2|&Master server list
QuickCommandoEinstellungen1|&Quick command settings
AutomatikServermessageaktivieren1|&Enable automatic server messages
AutomatikServermessage1|&Automatic server message settings
Beenden1|E&xit
Serverliste1|  &Server list  
Serverbetreten1|&Join server
Serverhinzufgen1|&Add server
Serverpasswortndern1|Change server &password
Servereditieren1|&Edit server
Serverlschen1|&Delete server
ServerausZwischenablagehinzufgen1|Add server from c&lipboard
ServernachZwischenablagekopieren1|&Copy server to clipboard
AlleServerlschen1|Delete all ser&vers
Spielerliste1|  &Player list  
extanalleSpielersenden1|Send &text to all players
AlleSpielerKicken1|&Kick all players
AlleSpielerkickenGrund1|Kick all players (&reason)
N1|   &?   
Hilfe1|&Help
Supportforum1|&Support forum
Information1|A&bout
Autoupdate1|&Auto update
Kicken1|&Kick
KickenGrund1|Kick (&reason)
Bannen1|&Ban
BannenGrund1|Ban (r&eason)
empBannen1|&Temp ban
empbannenGrund1|Temp ban (re&ason)
EinenHighpingerkicken1|Kick a &high pinger
einenLowbirdkicken1|Kick a &low skiller
EinenRulerkicken1|Kick a high &skiller
NameinGuidlisteneubernehmen1|Re-add &name to GUID list
extanSpielersenden1|Send te&xt to player
extanalleSpielersenden2|Send text to all &players
Spaltesortieren1|&Sort column
ServerinServerlistebernehmen1|&Add server to server list
f1.TabSheet1|Player list
f1.TabSheet2|Map list
f1.TabSheet3|Gametypes
f1.TabSheet4|Call of Duty
f1.TabSheet5|Punkbuster
f1.TabSheet6|PAM-MOD
f1.TabSheet7|rcon console
f1.TabSheet8|  DM  
f1.TabSheet9|  TDM  
f1.TabSheet10|  SD  
f1.TabSheet11|  CTF  
f1.TabSheet12|  HQ  
f1.TabSheet13|  BEL  
f1.TabSheet14|  BAS  
f1.TabSheet15|  DOM  
f1.TabSheet16|  RE  
f1.TabSheet17|Mods
f1.Button1|E&xecute command
f1.Button2|Fast &restart map
f1.Button3|Reload &map
f1.Button4|&Load selected map
f1.Button5|PB_SV_PList
f1.Button6|PB_SV_Ver
f1.Button7|PB_SV_GetSS
f1.Button8|+
f1.Button9|R&otate maps
f1.Button10|E&xecute
f1.Button11|PB_SV_Update
f1.Button12|PB_SV_Restart
f1.Button13|Set PAM &mode
f1.Button14|Se&t
f1.Button15|&Cancel
f1.Button16|Map rotation &editor
f1.Label1|pam_mode
f1.Label2|MOD variable list:
f1.Label3|MOD command list:
f1.Label15|
f1.Label100|scr_dm_scorelimit
f1.Label101|Score limit
f1.Label102|scr_dm_timelimit
f1.Label103|Time limit in minutes - 0 to 1440
f1.Label104|scr_tdm_scorelimit
f1.Label105|Score limit
f1.Label106|scr_tdm_timelimit
f1.Label107|Time limit in minutes - 0 to 1440
f1.Label108|scr_sd_scorelimit
f1.Label109|Team score limit per map
f1.Label110|scr_sd_timelimit
f1.Label111|Time limit in minutes - 0 to 1440
f1.Label112|scr_sd_graceperiod
f1.Label113|Time at round start in which respawning and weapon selection are allowed, 0 - 60 sec.
f1.Label114|scr_sd_roundlength
f1.Label115|Round length
f1.Label116|scr_sd_roundlimit
f1.Label117|Maximum number of round wins per map
f1.Label118|scr_sd_bombtimer
f1.Label119|Seconds until the bomb explodes after it has been planted
f1.Label120|scr_ctf_scorelimit
f1.Label121|Maximum team score before switching to the next map
f1.Label122|scr_ctf_timelimit
f1.Label123|Time limit of a map before switching to the next map
f1.Label124|scr_ctf_roundlimit
f1.Label125|Number of rounds on a map before switching to the next map
f1.Label126|scr_ctf_roundlength
f1.Label127|Time limit of a round
f1.Label128|scr_ctf_startrounddelay
f1.Label129|Delay before the round starts once each team has at least one player
f1.Label130|scr_ctf_endrounddelay
f1.Label131|Delay at the end of a round before the next round starts
f1.Label132|scr_ctf_showoncompass
f1.Label133|If enabled, the flag position is shown after the given number of seconds
f1.Label134|scr_ctf_clearscoreeachround
f1.Label135|If 1 (default), player scores are reset after each round
f1.Label136|If 0, scores are carried over to the next round
f1.Label137|scr_hq_timelimit
f1.Label138|Time limit in minutes - 0 to 1440
f1.Label139|scr_hq_scorelimit
f1.Label140|Score limit
f1.Label141|scr_bel_alivepointtime
f1.Label142|Number of seconds you must survive as an Allied player to earn a point
f1.Label143|scr_bel_scorelimit
f1.Label144|Score limit
f1.Label145|scr_bel_timelimit
f1.Label146|Time limit in minutes - 0 to 1440
f1.Label147|scr_bas_scorelimit
f1.Label148|Maximum team score before switching to the next map
f1.Label149|scr_bas_timelimit
f1.Label150|Time limit of a map before switching to the next map
f1.Label151|scr_bas_roundlimit
f1.Label152|Number of rounds on a map before switching to the next map
f1.Label153|scr_bas_roundlength
f1.Label154|Time limit of a round
f1.Label155|scr_bas_respawn_wave_time
f1.Label156|Time until respawn - counted from the first player killed
f1.Label157|scr_bas_startrounddelay
f1.Label158|Delay before the round starts once each team has at least one player
f1.Label159|scr_bas_endrounddelay
f1.Label160|Delay at the end of a round before the next round starts
f1.Label161|scr_bas_clearscoreeachround
f1.Label162|If 1 (default), player scores are reset after each round
f1.Label163|If 0, scores are carried over to the next round
f1.Label164|scr_dom_scorelimit
f1.Label165|Maximum team score before switching to the next map
f1.Label166|scr_dom_timelimit
f1.Label167|Time limit of a map before switching to the next map
f1.Label168|scr_dom_roundlimit
f1.Label169|Number of rounds on a map before switching to the next map
f1.Label170|scr_dom_roundlength
f1.Label171|Time limit of a round
f1.Label172|scr_dom_respawn_wave_time
f1.Label173|Time until respawn - counted from the first player killed
f1.Label174|scr_dom_startrounddelay
f1.Label175|Delay before the round starts once each team has at least one player
f1.Label176|scr_dom_endrounddelay
f1.Label177|Delay at the end of a round before the next round starts
f1.Label178|scr_dom_clearscoreeachround
f1.Label179|If 1 (default), player scores are reset after each round
f1.Label180|If 0, scores are carried over to the next round
f1.Label181|scr_re_graceperiod
f1.Label182|Time at round start in which respawning and weapon selection are allowed, 0 - 60 seconds
f1.Label183|scr_re_roundlength
f1.Label184|Map round length in minutes
f1.Label185|scr_re_roundlimit
f1.Label186|Maximum number of round wins per map
f1.Label187|scr_re_scorelimit
f1.Label188|Score limit
f1.Label189|scr_re_showcarrier
f1.Label190|Show the objective carrier on the compass
f1.Label191|scr_re_timelimit
f1.Label192|Time limit in minutes - 0 to 1440
f1.CheckBox1|sv_pam (PAM enabled)
f1.GroupBox1|Execute CFG
f1.GroupBox2|Server password
f1.GroupBox3|Weapon selection
f1.GroupBox4|Other variables         Double-click a value to change it! -> Enter to apply
f2.Button1|&OK
f2.Button2|&Cancel
f2.Label1|Server IP:Port
f2.Label2|rcon password
f2.Label3|The server address must use the following format:
f2.Label4|*IP:PORT*
f2.Label5|Example:
f2.Label6|83.122.98.10:28961 or ds8af33.23.100.25:29384dsid93
f2.Label7|The IP:Port combination is filtered out automatically
f3.Button1|&OK
f3.Button2|&Cancel
f3.Label1|Server IP:Port
f3.Label2|rcon password
f3.Label3|The server address must use the following format:
f3.Label4|*IP:PORT*
f3.Label5|Example:
f3.Label6|83.122.98.10:28961 or ds8af33.23.100.25:29384dsid93
f3.Label7|The IP:Port combination is filtered out automatically
f4.Button1|&OK
f4.Button2|&Cancel
f4.Label1|Text to player:
f4.Label2|
f5.Button1|&OK
f5.Label1|Language
f5.Label2|Start with (empty = start program directly):
f5.CheckBox1|&Fade in windows
f5.CheckBox2|Minimize to system &tray
f5.CheckBox3|Save main window &position
f5.CheckBox4|&Colored player/server names
f5.GroupBox1|Paths to the Call of Duty versions for joining servers                          Double-click to change !!!       
f5.GroupBox2|Additional parameters passed when starting COD
f5.GroupBox3|Command/program to run when joining a server (e.g. a batch file or a program incl. path)
f5.rg1.0|&Keep program open
f5.rg1.1|&Minimize program (no network traffic)
f5.rg1.2|E&xit program
f5.rg2.0|Communicate with &all visible servers
f5.rg2.1|Only communicate with &selected servers (for problems with TS or slow internet connections)
f5.rg2.2|Only communicate with &2 servers at a time (for problems with TS or slow internet connections)
f6.Button1|Join server
f6.Button2|&Cancel
f6.Button3|&Query
f6.Label1|Server:
f6.Label2|Player name
f6.Label3|Password
f6.Label4|^^0 = black
f6.Label5|^1 = red
f6.Label6|^2 = green
f6.Label7|^3 = yellow
f6.Label8|^4 = dark blue
f6.Label9|^5 = cyan
f6.Label10|^6 = magenta
f6.Label11|^7 = white
f6.Label12|^8 = team color
f6.Label13|^9 = gray
f7.Button1|&OK
f7.Label1|^^0 = black
f7.Label2|^1 = red
f7.Label3|^2 = green
f7.Label4|^3 = yellow
f7.Label5|^4 = dark blue
f7.Label6|^5 = cyan
f7.Label7|^6 = magenta
f7.Label8|^7 = white
f7.Label9|^8 = team color
f7.Label10|^9 = gray
f8.Label1|Korvix2 2.0.0
f9.Button1|&Query
f9.Button2|&OK
f9.Button3|&none
f9.Button4|&Cancel
f9.Label1|Current password:
f9.Label2|
f9.Label3|New password:
f10.Button1|&Search
f10.Button2|C&lear GUID database
f10.Button3|&Export GUID list
f10.Button4|&Import GUID list
f10.Button5|&OK
f10.Label1|GUIDs in database: 0
f10.Label2|Search term:
f10.Label3|Results:
f10.GroupBox1|Search nickname/GUID
f11.Button1|-->
f11.Button2|&Delete sel. map
f11.Button3|&Apply
f11.Button4|&Cancel
f11.Button5|Move &up
f11.Button6|Move do&wn
f11.Label1|Available maps on server
f11.Label2|Current map rotation
f11.Label3|Gametype
f12.TabSheet1|Server list
f12.TabSheet2|Filter
f12.Button1|&Refresh
f12.Button2|C&lose
f12.Button3|&Search
f12.Button4|Apply &filter settings
f12.Label1|COD version:
f12.Label2|Server name
f12.Label3|Server:
f12.Label4|0
f12.Label5|Shown:
f12.Label7|0
f12.CheckBox1|Map name
f12.CheckBox2|Gametype
f12.CheckBox3|Pure
f12.CheckBox4|Active
f12.CheckBox5|Password
f12.CheckBox6|Active
f12.CheckBox7|Mod
f12.CheckBox8|Active
f12.CheckBox9|Voice
f12.CheckBox10|Active
f12.CheckBox11|MaxPing
f12.CheckBox12|MaxClients
f12.CheckBox13|Clients
f12.CheckBox14|Server not empty and not full
f12.CheckBox15|Server location (e.g. DE):
f12.GroupBox1|Query server list
f12.GroupBox2|Server search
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
f13.Button5|&Add entry
f13.Button6|&Delete entry
f13.Button7|DEL
f13.Label1|Map fast restart hotkey:
f13.Label2|Map reload hotkey:
f13.Label3|Map change hotkey:
f13.Label4|Gametype hotkey:
f13.CheckBox1|&Enable quick commands
f13.GroupBox1|Map change aliases
f14.Button1|&OK
f14.Button2|&Cancel
f14.Label1|Map name:
f14.Label2|Alias (quick command)
f15.Button1|&OK
f15.Button2|&Save
f15.Label1|Interval in seconds:
f15.Label2|Pause between lines in seconds:
f15.Label3|Server:
f15.Label4|
f15.Label5|* Automatic messages only work with rcon rights!
f15.CheckBox1|&Enable automsg *
form1.edit9|Enter IP:PORT here to add a server
strarr0|Info
strarr1|Server name
strarr2|Ping
strarr3|Map/Mode
strarr4|Players
strarr5|Host:Port
strarr6|Hostinfo
strarr7|Variable
strarr8|Value
strarr9|Name
strarr10|Ping
strarr11|Score
strarr12|GUID
strarr13|Alias name
strarr14|IP
strarr15|Hostinfo
strarr16|Variable
strarr17|Value
strarr18|Description
strarr19|Server address
strarr20|Server name
strarr21|Map/Type
strarr22|Players
strarr23|Max ping
strarr24|MOD
strarr25|Pure
strarr26|Password
strarr27|Voice
strarr28|Command
strarr29|Ping
strarr30|Enter IP:PORT here to add a server
strarr31|Error: The server could not be added!
strarr32|The server must be given in the format "IP:Port".
strarr33|Example: 53.223.12.80:28961 or bla43.23.55.100:23445blablubb
strarr34|The IP:Port combination is filtered out automatically.
strarr35|Kick player (reason)
strarr36|This text goes directly to the player 
strarr37|The player will be kicked in 6 seconds!
strarr38|The player will be banned in 6 seconds!
strarr39|Ban player (reason)
strarr40|Temp ban player (reason)
strarr41|The player will be temp banned in 6 seconds!
strarr42|Send text to player
strarr43|Send text to all players
strarr44|This text goes to all players
strarr45|Do you really want to delete all servers in the list?
strarr46|Delete server
strarr47|Do you really want to kick all players on this server?:
strarr48|Kick all players?
strarr49|Kick all players (reason)
strarr50|This text goes to all players.
strarr51|They will be kicked in 6 seconds!
strarr52|Transfer active
strarr53|Change gametype?
strarr54|Gametype
strarr55|Rate
languageprefix|en
f2.caption|Add new server
f3.caption|Edit server
f4.caption|Reason
f5.caption|Settings
f6.caption|Join server
f7.caption|Colour codes
f8.caption|About
f9.caption|Change server password
f10.caption|GUID database
f11.caption|Map rotation editor
f12.caption|Master server list
f13.caption|Quick commands
f14.caption|New map alias
f15.caption|Automsg
f5.radiogroup1.caption|On joining a server
f5.radiogroup2.caption|Server refresh
f5.stringgrid1.0|VER/PROTOCOL
f5.stringgrid1.1|VER2
f5.stringgrid1.2|Path to the COD EXE
f5.edit3.hint|The program that starts the Windows version of the game, e.g. wine
f10.guidgrid.1|Stored player name
f12.condition.caption|Condition
f12.combobox3.0|Server name ascending
f12.combobox3.1|Server name descending
f12.combobox3.2|Map ascending
f12.combobox3.3|Map descending
f12.combobox3.4|Gametype ascending
f12.combobox3.5|Gametype descending
f12.combobox3.6|Clients ascending
f12.combobox3.7|Clients descending
f12.combobox3.8|MaxClients ascending
f12.combobox3.9|MaxClients descending
f12.combobox3.10|Country ascending
f12.combobox3.11|Country descending
f13.modifier.0|ALT
f13.modifier.1|CTRL
f13.modifier.2|SHIFT
f13.modifier.3|WIN
f13.modifier.4|NONE
f13.keyfield.hint|Press a key
f13.maplist.0|Map name
f13.maplist.1|Alias command
f15.drawgrid1.0|Server name
hint.passwordunknown|leave empty if not known!
hint.readfromserver|Read from the server
hint.readvaluesfromserver|Read the values from the server
link.punkbusterforservers|PunkBuster for servers
link.supportforum|Support forum
about.credits|Remote administration for Call of Duty servers.<br><br>IP geolocation by <a href="https://db-ip.com" style="color:#7fbfff">DB-IP</a>, licensed under CC BY 4.0.<br>Flag icons by Mark James (famfamfam.com), public domain.
msg.guids.deletecaption|Delete GUIDs
msg.guids.deleteall|Do you really want to delete all GUID records?
msg.guids.exportcaption|Export GUID list
msg.guids.importcaption|Import GUID list
msg.guids.exportfailed|The GUID list could not be saved: %1
msg.guids.importfailed|The GUID list could not be read: %1
msg.guids.filter|GUID list (*.gid)
msg.players.notthere|The player is no longer in his slot; nothing was sent.
msg.players.leftduringpause|The player left the server during the pause
msg.players.slottaken|Slot %1 now belongs to %2
msg.players.listunreadable|The server's player list could not be read after the pause
msg.players.notsent|%1; "%2" was not sent.
msg.rotation.toolong|As one line the map rotation is %1 bytes long; the server keeps at most %2 and would cut off the last maps. Please remove entries.
msg.browser.searchhint|Please refresh the server list first and wait until (all) servers have appeared!\nOnly then does a search for server names make sense.
msg.quick.doublealias|Double alias not allowed
msg.quick.sent|Quick command sent: %1
msg.browser.masternoanswer|The master server does not answer!
msg.join.noname|Please enter a player name!
f12.adopt.present|%1 is already in the server list.
f12.adopt.added|%1 was added to the server list.
f12.adopt.failed|%1 could not be added to the server list.
msg.join.notstarted|The game was not started.
msg.join.unsafename|The player name holds a quote or a control character that would change the game's start parameters.
msg.join.unsafepassword|The password holds a quote or a control character that would change the game's start parameters.
msg.join.badaddress|The address must be an IPv4 address or a host name with a port.
msg.join.noexe|Could not find the %1 EXE
msg.join.noexe.where|The path to each game version's EXE is set under "File", "Settings" ("Path to the COD EXE"), the program that starts it (Wine) there under "Start with" (config.cfg, [Start]).
msg.join.startfailed|The game could not be started: %1
msg.join.startfailed.where|The program that starts the game (e.g. wine) is set under "File", "Settings", "Start with" (config.cfg, [Start]).
main.norconpassword|No rcon password for this server – enter it under "Edit server"
msg.rcon.nopassword|No rcon password is set for this server: the command was not sent. Without a stored password only the queries getstatus, getinfo and getchallenge or a line "rcon password command" go out. Enter the password under "Server list", "Edit server".
msg.join.wait|Please wait
msg.join.kickhighpinger|Kick a high pinger
msg.settings.exefilter|Programs (*.exe)
msg.end.notsaved|Not everything could be saved on exit; the changes to these files are lost:\n\n%1
history.caption|Player history
history.search|&Search
history.search.hint|Name, GUID, address or start of an address (81.2. or 81.2.0.0/16)
history.findnow|Find &online now
history.copy|Copy as &text
history.delete|&Delete history
history.results.title|Players found
history.results.0|Name
history.results.1|GUID
history.results.2|Address
history.results.3|Server
history.results.4|Last seen
history.live.title|Online now
history.live.0|Server
history.live.1|Name
history.live.2|GUID
history.live.3|Address
history.live.4|Slot
history.names.title|Names
history.names.0|Name
history.names.1|First seen
history.names.2|Last seen
history.names.3|Count
history.addresses.title|Addresses
history.addresses.0|Address
history.addresses.1|Country
history.addresses.2|Provider
history.addresses.3|First seen
history.addresses.4|Last seen
history.sessions.title|Sessions
history.session.open|still online
history.actions.title|Actions
history.actions.0|Time
history.actions.1|Server
history.actions.2|Player
history.actions.3|Commands
msg.history.nostore|The player history could not be opened.
msg.history.failed|The player history reports an error: %1
msg.history.found|%1 players found
msg.history.online|%1 players online now
msg.history.deletequestion|Delete the whole history of %1 (names, addresses, sessions, actions)?
menu.history|Player &history
menu.player.history|Player hist&ory
guids.history|Player &history
f5.history|Keep player &history, days:
f5.historydays.tip|The player history keeps names, addresses, sessions and actions for this many days; older ones are deleted daily.
msg.history.stopped|The player history can no longer be written: %1\nNothing more is recorded until the next start; the servers are still polled.
msg.history.unavailable|The player history cannot be opened: %1\nNothing is recorded in this run.
msg.history.damaged|The player history was damaged and has been kept aside; a new one was started.\n%1
graph.caption|Server history
graph.range|&Period:
graph.range.0|24 hours
graph.range.1|7 days
graph.range.2|30 days
graph.players|Players
graph.maxclients|Slots
graph.ping|Ping
graph.mapchange|Map change
graph.tip|%1\nPlayers: %2/%3\nPing: %4\nMap: %5 (%6)
graph.tip.mapchange|Map changed from %2 to %1
graph.tip.offline|%1\nno answer
graph.empty|No values were recorded for this period.
menu.server.graph|Server &history
servers.tip.sparkline|Players of the last 24 hours:
watch.tab.0|Players
watch.tab.1|Watch list
watch.entries.title|Watched players
watch.entries.0|Kind
watch.entries.1|Value
watch.entries.2|Note
watch.entries.3|Added by
watch.entries.4|Added
watch.alerts.title|Alerts
watch.alerts.0|Time
watch.alerts.1|Player
watch.alerts.2|GUID
watch.alerts.3|Address
watch.alerts.4|Server
watch.alerts.5|Note
watch.add|&Add...
watch.remove|&Remove
watch.kind.0|GUID
watch.kind.1|Name pattern
watch.kind.2|Address or range
watch.dialog.caption|Watch player
watch.dialog.kind|Kind:
watch.dialog.value|Value:
watch.dialog.note|Note:
watch.dialog.hint|A name pattern ignores colour codes and case; * stands for any characters (*bot*). An address is one IPv4 address or a range such as 81.2.0.0/16.
watch.dialog.invalid.guid|A GUID consists of digits only.
watch.dialog.invalid.name|The pattern needs at least one character besides colour codes and *.
watch.dialog.invalid.address|Enter an IPv4 address or a range such as 81.2.0.0/16.
watch.marked.tip|On the watch list: %1
menu.player.watch|&Watch player...
history.watch|&Watch...
guids.watch|&Watch...
msg.watch.title|Watched player on %1
msg.watch.alert|%1 is on the server.\nNote: %2
msg.watch.alert.nonote|%1 is on the server.
msg.watch.count|%1 entries
msg.watch.failed|The watch list could not be changed or read:\n%1
msg.watch.nostore|The watch list is kept in the player history, which could not be opened.
msg.autoupdate.package|Korvix2 was installed as a package: this installation is updated by the system's package manager, not by Autoupdate.
servers.tip.game|Game: %1
info.game|Game
server.lacks.command|This server (%1) has no command %2.
server.lacks.page|This server (%1) does not know %2: this page is for Call of Duty only.
server.lacks.codlists|This server (%1) does not know the weapons and variables of Call of Duty (%2).
menu.player.noguid|This player has no GUID, so his name cannot go into the GUID list.
msg.join.otherengine|Korvix2 starts only the Call of Duty games. This server runs %1: join it from within the game with\n/connect %2
msg.quick.lacks.gametype|This server (%1) does not know the gametypes of Call of Duty (%2).
